#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/fs/File.h"

namespace flv {

// Writes a recording as an FLV file: the header, then one tag per message in arrival order, each
// followed by its back-pointer. The header's flags say whether audio (0x04) and video (0x01)
// tags were written. Raises EFLVError when a write fails; the file then ends in a partial tag.
//
// Writes are collected in memory and reach the file when 64 KiB are collected, at Flush and when
// the writer is destroyed, so that many small tags cost one system call. What a failed write
// could not hand over stays collected for the next attempt, so no byte reaches the file twice.
class FLVWriter {
public:
    static constexpr std::uint8_t kAudioTag = 8;
    static constexpr std::uint8_t kVideoTag = 9;
    static constexpr std::uint8_t kScriptDataTag = 18;

    // Takes over `file`, a new file open for writing, and writes the header into it; a closed
    // file raises "Can't open file.".
    explicit FLVWriter(platform::File file);
    // Writes what is still collected; errors can no longer be reported here.
    ~FLVWriter();
    FLVWriter(const FLVWriter&) = delete;
    FLVWriter& operator=(const FLVWriter&) = delete;

    // Appends one tag; a length of 0 writes nothing.
    void WriteTag(const std::uint8_t* data, std::uint8_t type, std::uint32_t timestamp, std::uint32_t streamId,
                  std::uint32_t length);

    // Hands everything collected to the file.
    void Flush();

    // Bytes written so far, header included.
    std::int64_t Position() const { return flushed_ + static_cast<std::int64_t>(pending_.size()); }
    std::int32_t LastTimestamp() const { return lastTimestamp_; }

    void WriteUInt32BE(std::uint32_t value);
    void WriteUInt24BE(std::uint32_t value);

private:
    void WriteBytes(const std::uint8_t* data, std::size_t length);
    // Hands bytes to the file; the count written, which may be short after an error.
    std::size_t WriteOut(const std::uint8_t* data, std::size_t length);
    void UpdateHeaderFlags();

    platform::File file_;
    std::vector<std::uint8_t> pending_;
    std::int64_t flushed_ = 0;
    bool audioSeen_ = false;
    bool videoSeen_ = false;
    std::int32_t lastTimestamp_ = 0;
};

}  // namespace flv
