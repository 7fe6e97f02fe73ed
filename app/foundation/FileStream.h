#pragma once

#include <cstdint>
#include <string>

#include "platform/vcl/FileMode.h"
#include "platform/vcl/HandleStream.h"

namespace kxlib {

// A file stream opened by a wide path and the VCL's mode word, with the mode's share part kept
// among the program's processes and threads (platform/fs/ShareMode.h). fmCreate opens an
// existing file without emptying it: bytes beyond what is written stay.
class TFileStream : public THandleStream {
public:
    // Raises EFileStreamError "invalid mode arg." for an open mode of 3 or more, before any file is
    // touched; EFCreateError "Can't create file." when fmCreate fails; EFOpenError
    // "Can't open file." when an open mode fails, also for a name holding NUL.
    TFileStream(const std::wstring& fileName, std::uint16_t mode);

    void Open(const wchar_t* fileName, std::uint16_t mode);

private:
    void OpenPath(const std::wstring& fileName, std::uint16_t mode);
};

}  // namespace kxlib
