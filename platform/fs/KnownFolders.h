#pragma once

#include <string>
#include <vector>

// The user's standard folders, as the XDG base-directory and user-directory rules name them.
// None ends in "/" (except the root folder itself); an empty text when even the home folder is
// unknown.
namespace platform {

// $HOME, or the home folder of the user's account.
std::string HomeFolder();
// $XDG_DATA_HOME, or ~/.local/share.
std::string DataHomeFolder();
// $XDG_CONFIG_HOME, or ~/.config.
std::string ConfigHomeFolder();
// $XDG_CONFIG_DIRS, or /etc/xdg: the system's configuration folders, most important first.
std::vector<std::string> ConfigFolders();
// $XDG_DATA_DIRS, or /usr/local/share and /usr/share: the system's data folders, most important
// first.
std::vector<std::string> DataFolders();
// $XDG_CACHE_HOME, or ~/.cache: files the programs can make again, such as the browser's cache.
std::string CacheHomeFolder();
// The programs' settings folder, shared by all of them: DataHomeFolder() + "/HERON Devices/orbitClip3".
std::string AppSettingsFolder();
// ConfigHomeFolder() + "/autostart": the desktop entries the session starts at log-in (the XDG
// autostart rules), in place of the Startup folder.
std::string AutostartFolder();
// XDG_DOCUMENTS_DIR of user-dirs.dirs in the config folder, else the home folder.
std::string DocumentsFolder();
// XDG_MUSIC_DIR of user-dirs.dirs, else ~/Music.
std::string MusicFolder();

}  // namespace platform
