/*
 * Builds sizes, positions, exact transfers and copying on the Read, Write and Seek of a derived
 * class. A short transfer becomes an exception, and CopyFrom relies on that instead of checking
 * counts itself.
 */
#include "platform/vcl/Stream.h"

#include <algorithm>
#include <vector>

#include "platform/vcl/Exception.h"

std::int64_t TStream::GetSize() {
    const std::int64_t position = Seek(0, soCurrent);
    const std::int64_t size = Seek(0, soEnd);
    // Measuring moved the position to the end, so it is put back.
    Seek(position, soBeginning);
    return size;
}

std::int64_t TStream::GetPosition() { return Seek(0, soCurrent); }

void TStream::SetPosition(std::int64_t position) { Seek(position, soBeginning); }

void TStream::ReadBuffer(void* buffer, int count) {
    if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

void TStream::WriteGathered(const platform::FilePiece* pieces, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) WriteBuffer(pieces[i].data, static_cast<int>(pieces[i].size));
}

std::int64_t TStream::CopyFrom(TStream* source, std::int64_t count) {
    if (count == 0) {
        source->SetPosition(0);
        count = source->GetSize();
    }
    constexpr std::int64_t kChunk = 64 * 1024;
    // A copy of 150000 bytes gets a 65536-byte buffer and goes in steps of 65536, 65536 and 18928;
    // a copy of 100 allocates just 100.
    std::vector<char> buffer(static_cast<std::size_t>(std::min(count, kChunk)));
    for (std::int64_t left = count; left > 0;) {
        const int n = static_cast<int>(std::min(left, kChunk));
        source->ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return count;
}
