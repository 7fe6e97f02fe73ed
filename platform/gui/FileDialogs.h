#pragma once

#include <optional>
#include <string>
#include <vector>

class QWidget;

// Every folder and file dialog of the programs goes through here, as the message boxes go through
// platform/ui/MessageBox.h: the programs get Qt's dialogs, tests install a host that answers.
// Paths are UTF-8. Main thread only.
namespace platform {

// One entry of a file dialog's type list.
struct FileDialogFilter {
    std::string name;
    // Only regular files with an execute bit (programs carry no extension to filter by);
    // otherwise every file.
    bool executablesOnly = false;
    // The names the entry shows, such as "*.flv"; none: every name.
    std::vector<std::string> patterns;
};

class FileDialogHost {
public:
    virtual ~FileDialogHost() = default;
    // The folder the user chose, starting at `start`; none when the user cancelled.
    virtual std::optional<std::string> BrowseForFolder(QWidget* owner, const std::string& title,
                                                       const std::string& start) = 0;
    // The file the user chose to open, with `preset` as the file name shown first; none when
    // the user cancelled.
    virtual std::optional<std::string> OpenFileName(QWidget* owner, const std::vector<FileDialogFilter>& filters,
                                                    const std::string& preset) = 0;
    // The file the user chose to save to, starting in the folder of `preset` (a full path) with its
    // name shown first; a name typed without an extension gets `defaultSuffix` (without its dot). An existing file is chosen
    // only once the user confirmed replacing it. None when the user cancelled.
    virtual std::optional<std::string> SaveFileName(QWidget* owner, const std::vector<FileDialogFilter>& filters,
                                                    const std::string& defaultSuffix, const std::string& preset) = 0;
};

// Installs `host` (not owned); nullptr restores Qt's dialogs.
void SetFileDialogHost(FileDialogHost* host);

std::optional<std::string> BrowseForFolder(QWidget* owner, const std::string& title, const std::string& start);
std::optional<std::string> OpenFileName(QWidget* owner, const std::vector<FileDialogFilter>& filters,
                                        const std::string& preset);
std::optional<std::string> SaveFileName(QWidget* owner, const std::vector<FileDialogFilter>& filters,
                                        const std::string& defaultSuffix, const std::string& preset);

}  // namespace platform
