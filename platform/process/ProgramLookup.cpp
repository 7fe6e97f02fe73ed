#include "platform/process/ProgramLookup.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>

#include "platform/process/ProgramPath.h"
#include "platform/vcl/SysUtils.h"

namespace platform {
namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A relative path taken from the caller's current folder, as Windows finds a program, not from
// the folder the child is to start in.
std::string FromCurrentFolder(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::string() : (current / path).string();
}

}  // namespace

std::string FindProgram(const std::string& name, ProgramSearch search) {
    std::string file = name;
    if (file.size() > 4 && SameText(std::string_view(file).substr(file.size() - 4), ".exe"))
        file.resize(file.size() - 4);
    if (file.empty()) return {};
    if (file.find('/') != std::string::npos) return FromCurrentFolder(file);
    if (search == ProgramSearch::ProgramFolderThenPath) {
        const std::string programFolder = ProgramFolder();
        if (!programFolder.empty() && IsExecutableFile(programFolder + "/" + file)) return programFolder + "/" + file;
    }
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        // An empty or relative entry names the current folder, which may be a download folder.
        if (folder.empty() || folder[0] != '/') continue;
        if (IsExecutableFile(folder + "/" + file)) return folder + "/" + file;
    }
    return {};
}

}  // namespace platform
