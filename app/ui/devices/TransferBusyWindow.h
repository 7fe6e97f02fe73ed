#pragma once

#include <string>
#include <vector>

#include <QWidget>

class QCloseEvent;

// The window the movie manager shows while it copies or moves files, where the shell showed its
// progress: application-modal, captioned with the application's title, with a line that says
// what runs and no button, for an operation once started runs to its end.
class TTransferBusyWindow : public QWidget {
public:
    // Shows the window over `owner`'s window, runs the operation (RunShellFileOperation) and
    // closes the window again; the operation's result. The user's mouse and keys of meanwhile
    // reach no window. Paths are the file system's bytes.
    static int RunFileOperation(QWidget* owner, const std::vector<std::string>& sources, const std::string& destination,
                                unsigned operation, unsigned flags);

protected:
    // Only the operation's end closes the window.
    void closeEvent(QCloseEvent* event) override;

private:
    TTransferBusyWindow(QWidget* owner, const QString& text);

    bool done_ = false;
};
