#pragma once

#include <cstdint>
#include <memory>

#include "platform/time/FileTime.h"
#include "platform/vcl/Stream.h"

// What the image loaders of the windows learn about a picture's stream: its type, size and times,
// every field defined. Wraps a stream it may own; the image code reads the bytes through Stream().

enum TStreamOwnership { soReference, soOwned };

enum : std::uint32_t { STGTY_STREAM = 2, LOCK_WRITE = 1 };

struct STATSTG {
    const wchar_t* pwcsName = nullptr;  // never given
    std::uint32_t type = 0;
    std::uint64_t cbSize = 0;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    std::uint32_t grfMode = 0;
    std::uint32_t grfLocksSupported = 0;
    std::uint32_t grfStateBits = 0;
};

class TFixedStreamAdapter {
public:
    // With soOwned the adapter deletes the stream when it goes.
    TFixedStreamAdapter(TStream* stream, TStreamOwnership ownership);

    // Type STGTY_STREAM, the stream's size, LOCK_WRITE, and as all three times the current local
    // time taken field by field (no zone change); everything else zero.
    STATSTG Stat() const;

    TStream& Stream() const { return *stream_; }

private:
    TStream* stream_;
    std::unique_ptr<TStream> owned_;
};
