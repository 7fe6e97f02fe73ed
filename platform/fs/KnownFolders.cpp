/*
 * Works out the user's and the system's standard folders from environment variables, with fixed
 * defaults where those give nothing usable. HomeFolder is the base of the user's defaults, and the
 * documents and music folders are first looked up in user-dirs.dirs inside ConfigHomeFolder.
 * Nothing is kept between calls, so each one reads the environment, and where needed the file,
 * again.
 */
#include "platform/fs/KnownFolders.h"

#include <pwd.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/text/PathText.h"

namespace platform {
namespace {

std::string Join(const std::string& folder, const std::string& name) {
    // An unknown folder stays unknown: without this, an empty home and "Music" would give
    // "/Music".
    if (folder.empty()) return {};
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The XDG rules ignore a variable that is unset, empty or relative.
std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? WithoutTrailingSlashes(std::string(value)) : std::string();
}

std::string FolderOrDefault(const char* variable, const char* underHome) {
    const std::string set = AbsoluteEnv(variable);
    return set.empty() ? Join(HomeFolder(), underHome) : set;
}

// The absolute folders of a ":"-separated list, or the defaults when it names none.
std::vector<std::string> FolderList(const char* variable, std::vector<std::string> defaults) {
    std::vector<std::string> folders;
    const char* value = std::getenv(variable);
    const std::string list = value ? value : "";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string folder = list.substr(start, end - start);
        if (!folder.empty() && folder[0] == '/') folders.push_back(WithoutTrailingSlashes(folder));
        // Steps over the colon. For "/a:/b", of size 5, the pieces start at 0 and 3; then `start`
        // becomes 6 and the loop ends. After the last piece it is always past the size.
        start = end + 1;
    }
    return folders.empty() ? defaults : folders;
}

// The value of `key` in user-dirs.dirs: a double-quoted text, "$HOME/..." or absolute, with
// backslash escapes.
std::string UserDirsValue(const std::string& key) {
    const std::string config = ConfigHomeFolder();
    if (config.empty()) return {};
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(file, line)) {
        const std::string prefix = key + "=\"";
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        std::string value;
        // The first quote without a backslash ends the value, or the end of the line if there is
        // none. A backslash is dropped and the character after it taken as it is, even a quote.
        for (std::size_t i = prefix.size(); i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            value += line[i];
        }
        // With the home folder "/home/me", "$HOME/Music" keeps "/Music" from position 5 on and
        // gives "/home/me/Music".
        if (value.compare(0, 5, "$HOME") == 0) return WithoutTrailingSlashes(HomeFolder() + value.substr(5));
        // A value of another form is ignored, and a later line with the same key may still answer.
        if (!value.empty() && value[0] == '/') return WithoutTrailingSlashes(value);
    }
    return {};
}

}  // namespace

std::string HomeFolder() {
    const std::string home = AbsoluteEnv("HOME");
    if (!home.empty()) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // An account that does not exist is no error for getpwuid_r: it returns 0 and leaves `found`
    // null. The text behind pw_dir lies in `buffer`, so it is copied before that goes away.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) return {};
    return WithoutTrailingSlashes(std::string(found->pw_dir));
}

std::string DataHomeFolder() { return FolderOrDefault("XDG_DATA_HOME", ".local/share"); }

std::string ConfigHomeFolder() { return FolderOrDefault("XDG_CONFIG_HOME", ".config"); }

std::vector<std::string> ConfigFolders() { return FolderList("XDG_CONFIG_DIRS", {"/etc/xdg"}); }

std::vector<std::string> DataFolders() { return FolderList("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"}); }

std::string CacheHomeFolder() { return FolderOrDefault("XDG_CACHE_HOME", ".cache"); }

std::string AppSettingsFolder() { return Join(Join(DataHomeFolder(), "HERON Devices"), "orbitClip3"); }

std::string AutostartFolder() { return Join(ConfigHomeFolder(), "autostart"); }

std::string DocumentsFolder() {
    const std::string documents = UserDirsValue("XDG_DOCUMENTS_DIR");
    return documents.empty() ? HomeFolder() : documents;
}

std::string MusicFolder() {
    const std::string music = UserDirsValue("XDG_MUSIC_DIR");
    return music.empty() ? Join(HomeFolder(), "Music") : music;
}

}  // namespace platform
