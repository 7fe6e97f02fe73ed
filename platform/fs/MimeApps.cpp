/*
 * Finds the desktop file of the default application for a MIME type. DefaultApplicationFile walks
 * the lists in the order ListFiles gives them, takes the ids each one names from DefaultIds, and
 * returns the first that InstalledDesktopFile can locate. An id without an installed file does not
 * end the search: the next id, then the next list, gets its turn.
 */
#include "platform/fs/MimeApps.h"

#include <sys/stat.h>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/fs/FileContent.h"
#include "platform/fs/KnownFolders.h"
#include "platform/vcl/SysUtils.h"

namespace platform {
namespace {

constexpr const char* kDefaultsGroup = "[Default Applications]";

// The names of the current desktops, lower case, for "<desktop>-mimeapps.list".
std::vector<std::string> CurrentDesktops() {
    std::vector<std::string> desktops;
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    std::istringstream list(value ? value : "");
    std::string desktop;
    while (std::getline(list, desktop, ':')) {
        // The name becomes part of a file name in ListFiles, where a slash would point into
        // another folder.
        if (desktop.empty() || desktop.find('/') != std::string::npos) continue;
        // tolower is undefined for negative values other than EOF, which a plain char can hold for
        // bytes above 127, hence the cast to unsigned char first.
        for (char& c : desktop) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        desktops.push_back(desktop);
    }
    return desktops;
}

std::vector<std::string> ListFiles() {
    std::vector<std::string> folders{ConfigHomeFolder()};
    for (const std::string& folder : ConfigFolders()) folders.push_back(folder);
    folders.push_back(DataHomeFolder() + "/applications");
    for (const std::string& folder : DataFolders()) folders.push_back(folder + "/applications");
    const std::vector<std::string> desktops = CurrentDesktops();
    std::vector<std::string> files;
    for (const std::string& folder : folders) {
        // The configuration home is empty when no home folder is known; its list would then be
        // sought in the root folder.
        if (folder.empty() || folder[0] != '/') continue;
        // With "X:Y" as the current desktops, /etc/xdg yields x-mimeapps.list, y-mimeapps.list and
        // then mimeapps.list.
        for (const std::string& desktop : desktops) files.push_back(folder + "/" + desktop + "-mimeapps.list");
        files.push_back(folder + "/mimeapps.list");
    }
    return files;
}

// The desktop file ids a list names for the type, in order.
std::vector<std::string> DefaultIds(const std::string& text, const std::string& mimeType) {
    std::vector<std::string> ids;
    std::istringstream lines(text);
    std::string line;
    bool inGroup = false;
    while (std::getline(lines, line)) {
        const std::string trimmed(Trim(line));
        if (trimmed.empty() || trimmed[0] == '#') continue;
        if (trimmed[0] == '[') {
            // Another group's header switches collecting off, so the same type listed there is not
            // taken. If the group appears twice, both parts count.
            inGroup = trimmed == kDefaultsGroup;
            continue;
        }
        const std::size_t equals = trimmed.find('=');
        if (!inGroup || equals == std::string::npos || Trim(trimmed.substr(0, equals)) != mimeType) continue;
        std::istringstream values(trimmed.substr(equals + 1));
        std::string id;
        // "a.desktop; b.desktop;" gives two ids: blanks are trimmed and empty pieces dropped.
        while (std::getline(values, id, ';')) {
            const std::string name(Trim(id));
            if (!name.empty()) ids.push_back(name);
        }
    }
    return ids;
}

// The installed desktop file of an id; empty when none is. An id is a file name, never a path.
std::string InstalledDesktopFile(const std::string& id) {
    if (id.find('/') != std::string::npos || id == "." || id == "..") return {};
    std::vector<std::string> folders{DataHomeFolder()};
    for (const std::string& folder : DataFolders()) folders.push_back(folder);
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        std::string path = folder + "/applications/" + id;
        struct stat status {};
        // stat follows links, so a link to a regular file counts, while a folder of that name does
        // not. The data home is tried first and so wins over the system's folders.
        if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return path;
    }
    return {};
}

}  // namespace

std::string DefaultApplicationFile(const std::string& mimeType) {
    for (const std::string& list : ListFiles()) {
        const auto text = ReadFileContent(list);
        if (!text) continue;
        for (const std::string& id : DefaultIds(*text, mimeType)) {
            std::string file = InstalledDesktopFile(id);
            if (!file.empty()) return file;
        }
    }
    return {};
}

}  // namespace platform
