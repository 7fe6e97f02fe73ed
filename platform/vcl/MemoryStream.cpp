/*
 * Serves byte reads and writes from one contiguous vector, with a single position that both share
 * and advance. Reads stop at the end of the data, writes extend it, and truncation pulls the
 * position back to the new end.
 */
#include "platform/vcl/MemoryStream.h"

#include <algorithm>
#include <cstring>

int TMemoryStream::Read(void* buffer, int count) {
    const auto size = static_cast<std::int64_t>(data_.size());
    if (count <= 0 || position_ >= size) return 0;
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(count, size - position_));
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += static_cast<std::int64_t>(n);
    return static_cast<int>(n);
}

int TMemoryStream::Write(const void* buffer, int count) {
    if (count <= 0) return 0;
    const std::int64_t end = position_ + count;
    // With 4 bytes held, position 10 and count 2, this resizes to 12, and bytes 4 to 9 become
    // zero.
    if (end > static_cast<std::int64_t>(data_.size())) data_.resize(static_cast<std::size_t>(end));
    std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : GetSize();
    // A refused move leaves the position as it was.
    if (base + offset < 0) return -1;
    position_ = base + offset;
    return position_;
}

void TMemoryStream::SetSize(std::int64_t newSize) {
    data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(newSize, 0)));
    position_ = std::min(position_, GetSize());
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}
