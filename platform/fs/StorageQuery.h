#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The two storage-property queries of a drive (adapter and device), answered from sysfs for the
// block device a drive lives on (platform/fs/MountPoints.h). Nothing under /dev is opened, so every
// user, root included, gets the same answer. A partition answers with its disk's facts.
namespace platform {

// The bus codes of the adapter query.
enum StorageBusType : std::uint8_t {
    kBusTypeUnknown = 0,
    kBusTypeScsi = 1,
    kBusTypeAta = 3,
    kBusTypeUsb = 7,
    kBusTypeSd = 12,
    kBusTypeVirtual = 14,
    kBusTypeNvme = 17,
};

struct StorageAdapterDescriptor {
    std::uint8_t busType = kBusTypeUnknown;
    std::uint32_t maximumTransferLength = 0;  // bytes
    std::uint32_t maximumPhysicalPages = 0;
    std::uint32_t alignmentMask = 0;
};

struct StorageDeviceDescriptor {
    std::uint8_t deviceType = 0;  // the SCSI peripheral device type
    std::uint8_t deviceTypeModifier = 0;
    bool removableMedia = false;
    // As the device reports them, only sysfs's line break removed (inquiry texts keep their
    // padding).
    std::string vendorId;
    std::string productId;
    std::string productRevision;
    std::string serialNumber;
};

// nullopt for a block device that sysfs does not list or that sits on no hardware device (loop,
// device-mapper, zram).
std::optional<StorageAdapterDescriptor> QueryStorageAdapter(unsigned major, unsigned minor);
std::optional<StorageDeviceDescriptor> QueryStorageDevice(unsigned major, unsigned minor);

}  // namespace platform
