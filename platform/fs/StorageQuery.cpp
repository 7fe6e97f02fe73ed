#include "platform/fs/StorageQuery.h"

#include <charconv>
#include <filesystem>
#include <limits>
#include <set>
#include <vector>

#include "platform/fs/FileContent.h"
#include "platform/fs/MountPoints.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A block device as sysfs shows it: the whole disk (a partition gives way to its disk) and the
// hardware devices it sits on, the nearest first.
struct SysfsDisk {
    fs::path disk;
    std::vector<fs::path> devices;
};

bool IsInside(const fs::path& path, const fs::path& folder) {
    const std::string text = path.string(), prefix = folder.string() + "/";
    return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::optional<SysfsDisk> FindDisk(unsigned major, unsigned minor) {
    const std::string sysfs = SysfsRoot();
    std::error_code error;
    SysfsDisk found;
    found.disk = fs::canonical(sysfs + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor), error);
    if (error) return std::nullopt;
    if (fs::exists(found.disk / "partition", error)) found.disk = found.disk.parent_path();
    const fs::path devicesRoot = fs::canonical(sysfs, error) / "devices";
    if (error) return std::nullopt;
    for (fs::path device = fs::canonical(found.disk / "device", error); !error && IsInside(device, devicesRoot);
         device = device.parent_path()) {
        found.devices.push_back(device);
    }
    if (found.devices.empty()) return std::nullopt;  // loop, device-mapper, zram: no hardware below
    return found;
}

// A sysfs attribute without the one line break sysfs adds; empty when it cannot be read.
std::string Attribute(const fs::path& file) {
    std::string text = ReadFileContent(file.string()).value_or(std::string());
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// A decimal attribute, 0 when it holds none.
std::uint64_t NumberAttribute(const fs::path& file) {
    const std::string text = Attribute(file);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::uint32_t Clamped32(std::uint64_t value) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

std::string Subsystem(const fs::path& device) {
    std::error_code error;
    const fs::path link = fs::read_symlink(device / "subsystem", error);
    return error ? std::string() : link.filename().string();
}

// libata's port device belongs to no subsystem; its kind says what it is.
bool IsAtaPort(const fs::path& device) {
    const std::string uevent = "\n" + Attribute(device / "uevent") + "\n";
    return uevent.find("\nDEVTYPE=ata_port\n") != std::string::npos;
}

// The first bus of this list that any device below the disk belongs to: a USB card reader holds
// a SCSI disk, a SATA disk a SCSI device on an ATA port.
std::uint8_t BusType(const SysfsDisk& disk) {
    std::set<std::string> buses;
    for (const fs::path& device : disk.devices) {
        buses.insert(Subsystem(device));
        if (IsAtaPort(device)) buses.insert("ata");
    }
    static const std::pair<const char*, std::uint8_t> kOrder[] = {
        {"usb", kBusTypeUsb},
        {"mmc", kBusTypeSd},
        {"ata", kBusTypeAta},
        {"nvme", kBusTypeNvme},
        {"nvme-subsystem", kBusTypeNvme},
        {"virtio", kBusTypeVirtual},
        {"scsi", kBusTypeScsi},
    };
    for (const auto& [bus, code] : kOrder) {
        if (buses.count(bus)) return code;
    }
    return kBusTypeUnknown;
}

// The serial number of the USB device the disk sits on; empty on other buses.
std::string UsbSerialNumber(const SysfsDisk& disk) {
    for (const fs::path& device : disk.devices) {
        std::error_code error;
        if (Subsystem(device) == "usb" && fs::exists(device / "serial", error)) return Attribute(device / "serial");
    }
    return {};
}

}  // namespace

std::optional<StorageAdapterDescriptor> QueryStorageAdapter(unsigned major, unsigned minor) {
    const auto disk = FindDisk(major, minor);
    if (!disk) return std::nullopt;
    StorageAdapterDescriptor adapter;
    adapter.busType = BusType(*disk);
    const std::uint64_t kilobytes = Clamped32(NumberAttribute(disk->disk / "queue/max_hw_sectors_kb"));
    adapter.maximumTransferLength = Clamped32(kilobytes * 1024);
    adapter.maximumPhysicalPages = Clamped32(NumberAttribute(disk->disk / "queue/max_segments"));
    adapter.alignmentMask = Clamped32(NumberAttribute(disk->disk / "queue/dma_alignment"));
    return adapter;
}

std::optional<StorageDeviceDescriptor> QueryStorageDevice(unsigned major, unsigned minor) {
    const auto disk = FindDisk(major, minor);
    if (!disk) return std::nullopt;
    const fs::path device = disk->disk / "device";
    StorageDeviceDescriptor descriptor;
    const std::uint64_t type = NumberAttribute(device / "type");
    descriptor.deviceType = type <= 0xFF ? static_cast<std::uint8_t>(type) : 0;
    descriptor.removableMedia = Attribute(disk->disk / "removable") == "1";
    descriptor.vendorId = Attribute(device / "vendor");
    descriptor.productId = Attribute(device / "model");
    descriptor.productRevision = Attribute(device / "rev");
    descriptor.serialNumber = UsbSerialNumber(*disk);
    return descriptor;
}

}  // namespace platform
