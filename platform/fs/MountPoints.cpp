#include "platform/fs/MountPoints.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "platform/fs/FileContent.h"
#include "platform/fs/FileTree.h"

namespace platform {
namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// The mount table writes " ", tab, newline and "\" in a path as "\" and three octal digits.
std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
            IsOctal(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::set<std::string> DevicelessTypes(std::string_view filesystems) {
    std::set<std::string> types;
    std::istringstream lines{std::string(filesystems)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string mark, type;
        if (fields >> mark >> type && mark == "nodev" && type != "fuseblk") types.insert(type);
    }
    return types;
}

}  // namespace

std::vector<std::string> ParseRealFileSystemMountPoints(std::string_view mounts, std::string_view filesystems) {
    const std::set<std::string> deviceless = DevicelessTypes(filesystems);
    std::vector<std::string> points;
    std::istringstream lines{std::string(mounts)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string source, point, type;
        if (!(fields >> source >> point >> type) || deviceless.count(type) != 0) continue;
        point = Unescape(point);
        if (std::find(points.begin(), points.end(), point) == points.end()) points.push_back(point);
    }
    return points;
}

std::vector<std::string> RealFileSystemMountPoints() {
    std::vector<std::string> points =
        ParseRealFileSystemMountPoints(ReadFileContent("/proc/self/mounts").value_or(std::string()),
                                       ReadFileContent("/proc/filesystems").value_or(std::string()));
    std::erase_if(points, [](const std::string& point) { return !IsFolder(point); });
    return points;
}

}  // namespace platform
