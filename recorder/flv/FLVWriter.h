#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/fs/File.h"

namespace flv {

// Writes a recording as an FLV file: the header, then one tag per message in arrival order, each
// followed by its back-pointer. The header's flags say whether audio (0x04) and video (0x01)
// tags were written. Raises EFLVError when a write fails; the file then ends in a partial tag.
//
// Tags are collected and reach the file in one write once 256 KiB are collected, at Flush and
// when the writer is destroyed, so that a stream costs few system calls. A message's payload can
// be kept by the writer instead of copied (Keep), so that its bytes travel from the connection to
// the file with one copy. What a failed write could not hand over stays collected for the next
// attempt, so no byte reaches the file twice.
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

    // Appends one tag, copying its data; a length of 0 writes nothing.
    void WriteTag(const std::uint8_t* data, std::uint8_t type, std::uint32_t timestamp, std::uint32_t streamId,
                  std::uint32_t length);

    // Takes `bytes` over until they are written, so that tags can be written from them without a
    // copy (WriteKeptTag); `bytes` is left empty, holding a vector the writer is done with, so
    // that its capacity serves again. Answers where the kept bytes now lie.
    const std::vector<std::uint8_t>& Keep(std::vector<std::uint8_t>& bytes);
    // Appends one tag whose data lies in bytes kept before; a length of 0 writes nothing.
    void WriteKeptTag(const std::uint8_t* data, std::uint8_t type, std::uint32_t timestamp, std::uint32_t streamId,
                      std::uint32_t length);

    // Hands everything collected to the file.
    void Flush();

    // Bytes written so far, header included.
    std::int64_t Position() const { return flushed_ + static_cast<std::int64_t>(pending_); }
    std::int32_t LastTimestamp() const { return lastTimestamp_; }

    void WriteUInt32BE(std::uint32_t value);
    void WriteUInt24BE(std::uint32_t value);

private:
    bool BeginTag(std::uint8_t type, std::uint32_t timestamp, std::uint32_t streamId, std::uint32_t length);
    void EndTag(std::uint32_t length);
    // Copies small writes into the current gathering block; a block never moves once written to.
    void WriteBytes(const std::uint8_t* data, std::size_t length);
    void AddPiece(const std::uint8_t* data, std::size_t length);
    // Once everything is written: the kept vectors and the gathering blocks serve again.
    void Recycle();
    void UpdateHeaderFlags();

    platform::File file_;
    std::vector<platform::FilePiece> pieces_;          // what is collected, in file order
    std::size_t written_ = 0;                          // pieces the file has taken whole
    std::size_t pending_ = 0;                          // bytes collected, not yet in the file
    std::deque<std::vector<std::uint8_t>> gathering_;  // blocks of copied bytes; the last is filled
    std::size_t gatheringUsed_ = 0;                    // blocks of gathering_ in use
    std::deque<std::vector<std::uint8_t>> kept_;       // payloads taken over
    std::vector<std::vector<std::uint8_t>> spares_;    // emptied payload vectors
    std::int64_t flushed_ = 0;
    bool audioSeen_ = false;
    bool videoSeen_ = false;
    std::int32_t lastTimestamp_ = 0;
};

}  // namespace flv
