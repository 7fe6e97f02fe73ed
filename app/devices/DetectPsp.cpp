/*
 * Takes a snapshot of the mounted drives' storage properties and picks from it the root of a PSP
 * or of a memory stick. The constructor fills the list through ScanDrives, and both searches walk
 * it in order and return the first match. The PSP search relies on the stored properties alone,
 * while the memory stick search also looks at the drive's files at the time of the call.
 */
#include "app/devices/DetectPsp.h"

#include <cctype>

#include "app/foundation/FileUtilsW.h"
#include "app/foundation/UrlEncoding.h"
#include "platform/fs/MountPoints.h"
#include "platform/fs/StorageQuery.h"
#include "platform/text/PathText.h"

namespace {

constexpr int kBusTypeUsb = 7;

// Devices commonly pad their identification texts with blanks, so "PSP     " has to become "PSP"
// before it is compared. A text of nothing but blanks gives an empty one.
std::string Trimmed(const std::string& text) {
    // The cast is needed because std::isspace is undefined for negative values, which a plain char
    // above 127 can be.
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

TDetectPsp::TDetectPsp() { ScanDrives(); }

// A drive whose adapter or device query fails is left out.
void TDetectPsp::ScanDrives() {
    for (const platform::Drive& drive : platform::Drives()) {
        const auto adapter = platform::QueryStorageAdapter(drive.major, drive.minor);
        if (!adapter) continue;
        const auto device = platform::QueryStorageDevice(drive.major, drive.minor);
        if (!device) continue;
        TDriveProperty property;
        property.BusType = adapter->busType;
        property.MaximumTransferLength = adapter->maximumTransferLength;
        property.MaximumPhysicalPages = adapter->maximumPhysicalPages;
        property.AlignmentMask = adapter->alignmentMask;
        property.DeviceType = device->deviceType;
        property.DeviceTypeModifier = device->deviceTypeModifier;
        property.RemovableMedia = device->removableMedia ? 1 : 0;
        // IsMemoryStickRoot appends names directly to the root and needs this slash.
        property.Root = platform::WithTrailingSlash(drive.mountPoint);
        property.VendorId = device->vendorId;
        property.ProductId = device->productId;
        property.ProductRevision = device->productRevision;
        property.SerialNumber = device->serialNumber;
        Drives.push_back(std::move(property));
    }
}

std::wstring TDetectPsp::FindPspDrive() {
    for (const TDriveProperty& drive : Drives) {
        // After trimming, the match is exact, upper and lower case included.
        if (drive.BusType == kBusTypeUsb && Trimmed(drive.VendorId) == "Sony" && Trimmed(drive.ProductId) == "PSP") {
            return WidenString(drive.Root);
        }
    }
    return {};
}

std::wstring TDetectPsp::FindMemoryStickDrive() {
    for (const TDriveProperty& drive : Drives) {
        if (drive.BusType != kBusTypeUsb || drive.RemovableMedia == 0) continue;
        const std::wstring root = WidenString(drive.Root);
        if (IsMemoryStickRoot(root)) return root;
    }
    return {};
}

bool TDetectPsp::IsMemoryStickRoot(const std::wstring& root) {
    // The folder comes first: without it the marker files are not looked for.
    if (!DirectoryExistsW(root + L"PSP/")) return false;
    return FileExistsW(root + L"MEMSTICK.IND") || FileExistsW(root + L"MSTK_PRO.IND");
}
