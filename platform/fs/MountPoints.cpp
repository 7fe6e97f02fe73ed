/*
 * Builds the list of drives from the kernel's mount table. Drives parses each line with
 * ParseMountLine, keeps the last mount for each point, and asks BlockDevice which device listed in
 * sysfs is behind it; mounts without one drop out. The two source paths live in one process-wide
 * MountSources, whose mutex is held wherever they are read or replaced.
 */
#include "platform/fs/MountPoints.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/fs/FileContent.h"
#include "platform/fs/FileTree.h"
#include "platform/text/Encoding.h"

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
    // Initialised once, on first use, even when several threads arrive together.
    static MountSources sources;
    return sources;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// The mount table writes " ", tab, newline and "\" in a path as "\" and three octal digits.
std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is copied unchanged. "\040" gives 0 * 64
        // + 4 * 8 + 0 = 32, a space.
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

struct DeviceNumber {
    unsigned major = 0;
    unsigned minor = 0;
};

struct Mount {
    DeviceNumber device;
    std::string root;  // the folder of the file system that is mounted here
    std::string point;
    std::string type;
    std::string source;
};

// "major:minor"
std::optional<DeviceNumber> ParseDeviceNumber(const std::string& text) {
    DeviceNumber number;
    const char* end = text.data() + text.size();
    auto [afterMajor, majorError] = std::from_chars(text.data(), end, number.major);
    if (majorError != std::errc() || afterMajor == end || *afterMajor != ':') return std::nullopt;
    auto [afterMinor, minorError] = std::from_chars(afterMajor + 1, end, number.minor);
    // The second number must reach the end of the text: "8:1" gives 8 and 1, "8:1x" is refused.
    if (minorError != std::errc() || afterMinor != end) return std::nullopt;
    return number;
}

// "id parent major:minor root point options [optional fields] - type source super-options"
std::optional<Mount> ParseMountLine(const std::string& line) {
    std::istringstream fields(line);
    std::string id, parent, device, options, field;
    Mount mount;
    if (!(fields >> id >> parent >> device >> mount.root >> mount.point >> options)) return std::nullopt;
    // The optional fields vary in number and may be absent, so the lone "-" is what shows where
    // the type begins.
    while (fields >> field && field != "-") {}
    if (field != "-" || !(fields >> mount.type >> mount.source)) return std::nullopt;
    const auto number = ParseDeviceNumber(device);
    if (!number) return std::nullopt;
    mount.device = *number;
    // Decoded only after the split, since a space restored earlier would cut the path into two
    // fields.
    mount.root = Unescape(mount.root);
    mount.point = Unescape(mount.point);
    mount.source = Unescape(mount.source);
    return mount;
}

// The dot matters: "fuse.sshfs" is caught, while "fuseblk" is not and can still count as a drive.
bool IsFuse(const std::string& type) { return type == "fuse" || type.starts_with("fuse."); }

bool IsBlockDevice(const std::string& sysfsRoot, DeviceNumber device) {
    struct stat st {};
    const std::string name = std::to_string(device.major) + ":" + std::to_string(device.minor);
    // The entries there are links named by device number; only their existence matters, so the
    // link is not followed.
    return lstat((sysfsRoot + "/dev/block/" + name).c_str(), &st) == 0;
}

// The block device a mount's file system lives on: the mount's own device number, or the device
// file it was mounted from (btrfs shows a number of its own).
std::optional<DeviceNumber> BlockDevice(const std::string& sysfsRoot, const Mount& mount) {
    if (IsBlockDevice(sysfsRoot, mount.device)) return mount.device;
    struct stat st {};
    // A source such as "tmpfs" is no path, and a path to anything but a block device is refused as
    // well.
    if (!mount.source.starts_with("/") || stat(mount.source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) {
        return std::nullopt;
    }
    // st_rdev is the device the file stands for; st_dev would be the file system that holds the
    // device file.
    const DeviceNumber file{major(st.st_rdev), minor(st.st_rdev)};
    return IsBlockDevice(sysfsRoot, file) ? std::optional(file) : std::nullopt;
}

}  // namespace

std::vector<Drive> Drives() {
    std::string mountinfo, sysfsRoot;
    {
        // The paths are copied so that the lock is not held during the file reads below.
        MountSources& sources = Sources();
        std::lock_guard lock(sources.mutex);
        mountinfo = sources.mountinfo;
        sysfsRoot = sources.sysfsRoot;
    }
    // A later mount on the same point hides the earlier one.
    std::map<std::string, Mount> onTop;
    // A table that cannot be read counts as empty and gives no drives.
    std::istringstream lines(ReadFileContent(mountinfo).value_or(std::string()));
    std::string line;
    while (std::getline(lines, line)) {
        // Lines that do not parse are skipped. The map copies the key before the assignment moves
        // the mount's strings away.
        if (auto mount = ParseMountLine(line)) onTop[mount->point] = std::move(*mount);
    }
    std::vector<Drive> drives;  // the map keeps the points in byte order
    for (const auto& [point, mount] : onTop) {
        // These tests come after the stacking is resolved: a tmpfs mounted over a drive must hide
        // it, which it could not do if it had been dropped while parsing.
        if (mount.root != "/" || IsFuse(mount.type) || !IsValidUtf8(point)) continue;
        const auto device = BlockDevice(sysfsRoot, mount);
        if (device && IsFolder(point)) drives.push_back(Drive{point, device->major, device->minor, mount.type});
    }
    return drives;
}

void SetMountSourcesForTesting(const std::string& mountinfo, const std::string& sysfsRoot) {
    MountSources& sources = Sources();
    std::lock_guard lock(sources.mutex);
    sources.mountinfo = mountinfo.empty() ? kSystemMountInfo : mountinfo;
    sources.sysfsRoot = sysfsRoot.empty() ? kSystemSysfsRoot : sysfsRoot;
}

std::string SysfsRoot() {
    MountSources& sources = Sources();
    std::lock_guard lock(sources.mutex);
    // The copy for the caller is made before the lock is released.
    return sources.sysfsRoot;
}

}  // namespace platform
