#pragma once

#include <vector>

#include "platform/vcl/Stream.h"

// The VCL's stream over a growing block of memory. The position may lie beyond the end; a write
// there fills the gap with zeros.
class TMemoryStream : public TStream {
public:
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t newSize) override;
    std::int64_t GetSize() override { return static_cast<std::int64_t>(data_.size()); }

    const void* Memory() const { return data_.data(); }
    void Clear();

private:
    std::vector<unsigned char> data_;
    std::int64_t position_ = 0;
};
