/*
 * Opens a file from a wide path and a VCL mode word and hands it to the handle stream base.
 * Constructor and Open both end in OpenPath, which splits the mode into access (low four bits) and
 * share (next four). SetFile comes after the checks that throw, so a failed Open does not replace
 * the stream's file.
 */
#include "app/foundation/FileStream.h"

#include "platform/text/Encoding.h"
#include "platform/vcl/Exception.h"

namespace kxlib {
namespace {

// The mode names what others are denied, the result what they may still do: denying writes leaves
// them reading. An unlisted share value gives the strictest answer, no sharing.
unsigned ShareOf(std::uint16_t mode) {
    switch (mode & 0xF0) {
    case fmShareDenyWrite: return platform::kShareRead;
    case fmShareDenyRead: return platform::kShareWrite;
    case fmShareDenyNone: return platform::kShareRead | platform::kShareWrite;
    default: return platform::kShareNone;
    }
}

}  // namespace

// The whole name, not the C string of it, which would end at a NUL inside and name another file.
TFileStream::TFileStream(const std::wstring& fileName, std::uint16_t mode) { OpenPath(fileName, mode); }

void TFileStream::Open(const wchar_t* fileName, std::uint16_t mode) { OpenPath(fileName, mode); }

void TFileStream::OpenPath(const std::wstring& fileName, std::uint16_t mode) {
    const std::string path = platform::WideToUtf8(fileName);
    if (mode == fmCreate) {
        platform::File file = platform::File::Open(path, platform::kReadAccess | platform::kWriteAccess,
                                                   platform::kShareNone, platform::FileDisposition::OpenAlways);
        if (!file.IsOpen()) throw EFCreateError("Can't create file.");
        SetFile(std::move(file));
        return;
    }
    static constexpr unsigned kAccess[] = {platform::kReadAccess, platform::kWriteAccess,
                                           platform::kReadAccess | platform::kWriteAccess};
    const unsigned openMode = mode & 0x0F;
    // Must come before the lookup below: the mask lets values up to 15 through, and kAccess has
    // three entries.
    if (openMode > fmOpenReadWrite) throw EFileStreamError("invalid mode arg.");
    platform::File file =
        platform::File::Open(path, kAccess[openMode], ShareOf(mode), platform::FileDisposition::OpenExisting);
    if (!file.IsOpen()) throw EFOpenError("Can't open file.");
    SetFile(std::move(file));
}

}  // namespace kxlib
