#include "platform/fs/MountPoints.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/fs/FileContent.h"
#include "platform/fs/FileTree.h"

namespace platform {
namespace {

constexpr const char* kSystemMountInfo = "/proc/self/mountinfo";
constexpr const char* kSystemSysfsRoot = "/sys";

struct MountSources {
    std::mutex mutex;
    std::string mountinfo = kSystemMountInfo;
    std::string sysfsRoot = kSystemSysfsRoot;
};

MountSources& Sources() {
    static MountSources sources;
    return sources;
}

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

struct Mount {
    std::string device;  // "major:minor"
    std::string point;
    std::string type;
    std::string source;
};

// "id parent major:minor root point options [optional fields] - type source super-options"
std::optional<Mount> ParseMountLine(const std::string& line) {
    std::istringstream fields(line);
    std::string id, parent, root, options, field;
    Mount mount;
    if (!(fields >> id >> parent >> mount.device >> root >> mount.point >> options)) return std::nullopt;
    while (fields >> field && field != "-") {
    }
    if (field != "-" || !(fields >> mount.type >> mount.source)) return std::nullopt;
    mount.point = Unescape(mount.point);
    mount.source = Unescape(mount.source);
    return mount;
}

bool IsFuse(const std::string& type) { return type == "fuse" || type.starts_with("fuse."); }

bool IsBlockDevice(const std::string& sysfsRoot, const std::string& device) {
    struct stat st{};
    return lstat((sysfsRoot + "/dev/block/" + device).c_str(), &st) == 0;
}

// The block device a mount's file system lives on: the mount's own device number, or the device
// file it was mounted from (btrfs shows a number of its own).
bool OnBlockDevice(const std::string& sysfsRoot, const Mount& mount) {
    if (IsBlockDevice(sysfsRoot, mount.device)) return true;
    struct stat st{};
    return mount.source.starts_with("/") && stat(mount.source.c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
           IsBlockDevice(sysfsRoot, std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)));
}

}  // namespace

std::vector<std::string> RealFileSystemMountPoints() {
    std::string mountinfo, sysfsRoot;
    {
        MountSources& sources = Sources();
        std::lock_guard lock(sources.mutex);
        mountinfo = sources.mountinfo;
        sysfsRoot = sources.sysfsRoot;
    }
    std::vector<std::string> points;
    std::istringstream lines(ReadFileContent(mountinfo).value_or(std::string()));
    std::string line;
    while (std::getline(lines, line)) {
        const auto mount = ParseMountLine(line);
        if (!mount || IsFuse(mount->type) || !OnBlockDevice(sysfsRoot, *mount)) continue;
        if (std::find(points.begin(), points.end(), mount->point) == points.end()) points.push_back(mount->point);
    }
    std::erase_if(points, [](const std::string& point) { return !IsFolder(point); });
    return points;
}

void SetMountSourcesForTesting(const std::string& mountinfo, const std::string& sysfsRoot) {
    MountSources& sources = Sources();
    std::lock_guard lock(sources.mutex);
    sources.mountinfo = mountinfo.empty() ? kSystemMountInfo : mountinfo;
    sources.sysfsRoot = sysfsRoot.empty() ? kSystemSysfsRoot : sysfsRoot;
}

}  // namespace platform
