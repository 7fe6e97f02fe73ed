#pragma once

#include <string>
#include <vector>

class QWidget;

// platform::ShellFileOperation (platform/fs/ShellFileOperation.h) for the windows: it runs on a
// worker thread while the calling (main) thread waits in an event loop of its own, as the shell
// waited in its progress window, so windows repaint, timers fire and workers' synchronised calls
// run meanwhile. The user's mouse and keys wait until it returns, so nothing can start another
// operation from inside the wait. No window is shown. Answers platform::ShellFileOperation's
// result; what it raises is raised here.
int RunShellFileOperation(QWidget* owner, const std::vector<std::wstring>& sources, const std::wstring& destination,
                          unsigned operation, unsigned flags);
int RunShellFileOperation(QWidget* owner, const std::wstring& source, const std::wstring& destination,
                          unsigned operation, unsigned flags);
// The same over paths in the file system's bytes, which need not be UTF-8.
int RunShellFileOperation(QWidget* owner, const std::vector<std::string>& sources, const std::string& destination,
                          unsigned operation, unsigned flags);
