#include "recorder/flv/FLVWriter.h"

#include <cstdio>

#include "recorder/flv/FLVError.h"

namespace flv {
namespace {

constexpr std::size_t kCollectLimit = 256 * 1024;
constexpr std::size_t kGatherBlock = 16 * 1024;
constexpr std::size_t kMaxSpares = 16;
constexpr std::int64_t kFlagsOffset = 4;
constexpr std::uint32_t kTagHeaderSize = 11;

}  // namespace

FLVWriter::FLVWriter(platform::File file) : file_(std::move(file)) {
    if (!file_.IsOpen()) throw EFLVError("Can't open file.");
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
    BeginTag(type, timestamp, streamId, length);
    WriteBytes(data, length);
    EndTag(length);
}

void FLVWriter::WriteTag(std::vector<std::uint8_t>& data, std::uint8_t type, std::uint32_t timestamp,
                         std::uint32_t streamId) {
    if (data.empty()) return;
    const auto length = static_cast<std::uint32_t>(data.size());
    BeginTag(type, timestamp, streamId, length);
    Take(data);
    EndTag(length);
}

void FLVWriter::BeginTag(std::uint8_t type, std::uint32_t timestamp, std::uint32_t streamId, std::uint32_t length) {
    if (type == kAudioTag && !audioSeen_) {
        audioSeen_ = true;
        UpdateHeaderFlags();
    } else if (type == kVideoTag && !videoSeen_) {
        videoSeen_ = true;
        UpdateHeaderFlags();
    }
    lastTimestamp_ = static_cast<std::int32_t>(timestamp);
    const std::uint8_t header[] = {type,
                                   static_cast<std::uint8_t>(length >> 16),
                                   static_cast<std::uint8_t>(length >> 8),
                                   static_cast<std::uint8_t>(length),
                                   static_cast<std::uint8_t>(timestamp >> 16),
                                   static_cast<std::uint8_t>(timestamp >> 8),
                                   static_cast<std::uint8_t>(timestamp),
                                   static_cast<std::uint8_t>(timestamp >> 24),
                                   static_cast<std::uint8_t>(streamId >> 16),
                                   static_cast<std::uint8_t>(streamId >> 8),
                                   static_cast<std::uint8_t>(streamId)};
    WriteBytes(header, sizeof header);
}

void FLVWriter::EndTag(std::uint32_t length) {
    WriteUInt32BE(length + kTagHeaderSize);
    if (pending_ >= kCollectLimit) Flush();
}

// Hands the blocks over in as few writes as the file takes them; written blocks are emptied for
// reuse, and a failed write keeps exactly what the file did not take.
void FLVWriter::Flush() {
    std::vector<platform::FilePiece> pieces;
    while (pending_ > 0) {
        pieces.clear();
        for (const Block& block : blocks_) {
            const std::size_t skip = pieces.empty() ? frontWritten_ : 0;
            pieces.push_back({block.bytes.data() + skip, block.bytes.size() - skip});
        }
        const std::int64_t result = file_.WritePieces(pieces.data(), pieces.size());
        if (result <= 0) throw EFLVError("Write error.");
        auto written = static_cast<std::size_t>(result);
        flushed_ += result;
        pending_ -= written;
        while (written > 0) {
            Block& front = blocks_.front();
            const std::size_t left = front.bytes.size() - frontWritten_;
            if (written < left) {
                frontWritten_ += written;
                break;
            }
            written -= left;
            frontWritten_ = 0;
            if (spares_.size() < kMaxSpares) {
                front.bytes.clear();
                spares_.push_back(std::move(front.bytes));
            }
            blocks_.pop_front();
        }
    }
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

void FLVWriter::WriteBytes(const std::uint8_t* data, std::size_t length) {
    if (blocks_.empty() || !blocks_.back().gathers) {
        blocks_.push_back({SpareVector(), true});
        blocks_.back().bytes.reserve(kGatherBlock);
    }
    std::vector<std::uint8_t>& gather = blocks_.back().bytes;
    gather.insert(gather.end(), data, data + length);
    pending_ += length;
}

void FLVWriter::Take(std::vector<std::uint8_t>& data) {
    pending_ += data.size();
    blocks_.push_back({std::move(data), false});
    data = SpareVector();
}

std::vector<std::uint8_t> FLVWriter::SpareVector() {
    if (spares_.empty()) return {};
    std::vector<std::uint8_t> spare = std::move(spares_.back());
    spares_.pop_back();
    return spare;
}

void FLVWriter::UpdateHeaderFlags() {
    const std::uint8_t flags = (audioSeen_ ? 4 : 0) | (videoSeen_ ? 1 : 0);
    if (file_.Seek(kFlagsOffset, SEEK_SET) != kFlagsOffset) throw EFLVError("Seek ERROR.");
    if (file_.Write(&flags, 1) != 1) throw EFLVError("Write error.");
    if (file_.Seek(flushed_, SEEK_SET) != flushed_) throw EFLVError("Seek ERROR.");
}

}  // namespace flv
