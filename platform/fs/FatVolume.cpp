/*
 * Compares the magic number that statfs reports with those of FAT and exFAT; a folder that cannot
 * be asked counts as neither.
 */
#include "platform/fs/FatVolume.h"

#include <sys/statfs.h>

#include "platform/text/PathText.h"

namespace platform {
namespace {

constexpr long kMsdosSuperMagic = 0x4d44;
constexpr long kExfatSuperMagic = 0x2011BAB0;

}  // namespace

bool IsOnFatFileSystem(const std::string& folder) {
    struct statfs info {};
    if (HoldsNul(folder) || statfs(folder.c_str(), &info) != 0) return false;
    return info.f_type == kMsdosSuperMagic || info.f_type == kExfatSuperMagic;
}

}  // namespace platform
