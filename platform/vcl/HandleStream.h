#pragma once

#include "platform/fs/File.h"
#include "platform/vcl/Stream.h"

// The VCL's stream over an open file. It owns the file and closes it when destroyed.
class THandleStream : public TStream {
public:
    explicit THandleStream(platform::File file) : file_(std::move(file)) {}

    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    void WriteGathered(const platform::FilePiece* pieces, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    // Also moves the position to the new end; raises EStreamError with the system's text.
    void SetSize(std::int64_t newSize) override;

protected:
    // For subclasses that open the file themselves.
    THandleStream() = default;
    void SetFile(platform::File file) { file_ = std::move(file); }

private:
    platform::File file_;
};
