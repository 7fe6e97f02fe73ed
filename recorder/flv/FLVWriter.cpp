#include "recorder/flv/FLVWriter.h"

#include <cstdio>

#include "recorder/flv/FLVError.h"

namespace flv {
namespace {

constexpr std::size_t kCollectLimit = 64 * 1024;
constexpr std::int64_t kFlagsOffset = 4;
constexpr std::uint32_t kTagHeaderSize = 11;

}  // namespace

FLVWriter::FLVWriter(platform::File file) : file_(std::move(file)) {
    if (!file_.IsOpen()) throw EFLVError("Can't open file.");
    pending_.reserve(kCollectLimit + kTagHeaderSize);
    static const std::uint8_t kSignature[] = {'F', 'L', 'V', 1, 0};
    WriteBytes(kSignature, sizeof kSignature);
    WriteUInt32BE(9);  // header size
    WriteUInt32BE(0);  // back-pointer of the tag before the first
    Flush();
}

FLVWriter::~FLVWriter() {
    try {
        Flush();
    } catch (const EFLVError&) {
        // Nobody is left to tell; the file keeps what was written before.
    }
}

void FLVWriter::WriteTag(const std::uint8_t* data, std::uint8_t type, std::uint32_t timestamp, std::uint32_t streamId,
                         std::uint32_t length) {
    if (length == 0) return;
    if (type == kAudioTag && !audioSeen_) {
        audioSeen_ = true;
        UpdateHeaderFlags();
    } else if (type == kVideoTag && !videoSeen_) {
        videoSeen_ = true;
        UpdateHeaderFlags();
    }
    lastTimestamp_ = static_cast<std::int32_t>(timestamp);

    const std::uint8_t typeByte = type;
    WriteBytes(&typeByte, 1);
    WriteUInt24BE(length);
    WriteUInt24BE(timestamp);
    const std::uint8_t timestampHigh = static_cast<std::uint8_t>(timestamp >> 24);
    WriteBytes(&timestampHigh, 1);
    WriteUInt24BE(streamId);
    WriteBytes(data, length);
    WriteUInt32BE(length + kTagHeaderSize);
}

void FLVWriter::Flush() {
    if (pending_.empty()) return;
    const std::size_t written = WriteOut(pending_.data(), pending_.size());
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(written));
    if (!pending_.empty()) throw EFLVError("Write error.");
}

std::size_t FLVWriter::WriteOut(const std::uint8_t* data, std::size_t length) {
    const std::int64_t written = file_.Write(data, length);
    if (written <= 0) return 0;
    flushed_ += written;
    return static_cast<std::size_t>(written);
}

void FLVWriter::WriteUInt32BE(std::uint32_t value) {
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                  static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    WriteBytes(bytes, sizeof bytes);
}

void FLVWriter::WriteUInt24BE(std::uint32_t value) {
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                                  static_cast<std::uint8_t>(value)};
    WriteBytes(bytes, sizeof bytes);
}

// What a failed write leaves is kept for the next flush: the file gets every byte once, in order.
void FLVWriter::WriteBytes(const std::uint8_t* data, std::size_t length) {
    if (pending_.size() + length > kCollectLimit) {
        Flush();
        if (length >= kCollectLimit) {
            const std::size_t written = WriteOut(data, length);
            if (written == length) return;
            pending_.assign(data + written, data + length);
            throw EFLVError("Write error.");
        }
    }
    pending_.insert(pending_.end(), data, data + length);
}

void FLVWriter::UpdateHeaderFlags() {
    const std::uint8_t flags = (audioSeen_ ? 4 : 0) | (videoSeen_ ? 1 : 0);
    if (file_.Seek(kFlagsOffset, SEEK_SET) != kFlagsOffset) throw EFLVError("Seek ERROR.");
    if (file_.Write(&flags, 1) != 1) throw EFLVError("Write error.");
    if (file_.Seek(flushed_, SEEK_SET) != flushed_) throw EFLVError("Seek ERROR.");
}

}  // namespace flv
