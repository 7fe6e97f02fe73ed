/*
 * Builds the FLV stream as a list of memory pieces and hands them to the file in batches. Tag
 * headers, back-pointers and copied payloads go through WriteBytes into gathering blocks, while
 * kept payloads are only pointed at; both stand in pieces_ in file order. EndTag calls Flush once
 * enough is pending, and a complete Flush ends in Recycle, which takes back the memory. Bytes
 * given to Keep can therefore be used for WriteKeptTag only until the next complete Flush.
 */
#include "recorder/flv/FLVWriter.h"

#include <algorithm>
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
    // Version 1, then a flags byte of 0 that UpdateHeaderFlags overwrites when the first audio or
    // video tag comes.
    static const std::uint8_t kSignature[] = {'F', 'L', 'V', 1, 0};
    WriteBytes(kSignature, sizeof kSignature);
    WriteUInt32BE(9);  // header size
    WriteUInt32BE(0);  // back-pointer of the tag before the first
    // The 13 bytes have to be in the file now: if they were still pending, their zero flags byte
    // would later overwrite the one UpdateHeaderFlags sets.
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
    if (!BeginTag(type, timestamp, streamId, length)) return;
    WriteBytes(data, length);
    EndTag(length);
}

const std::vector<std::uint8_t>& FLVWriter::Keep(std::vector<std::uint8_t>& bytes) {
    // Moving the vector passes on its buffer, and push_back on a deque leaves the other elements
    // in place, so pieces that point into kept bytes stay valid.
    kept_.push_back(std::move(bytes));
    bytes.clear();
    if (!spares_.empty()) {
        bytes = std::move(spares_.back());
        spares_.pop_back();
    }
    return kept_.back();
}

void FLVWriter::WriteKeptTag(const std::uint8_t* data, std::uint8_t type, std::uint32_t timestamp,
                             std::uint32_t streamId, std::uint32_t length) {
    if (!BeginTag(type, timestamp, streamId, length)) return;
    AddPiece(data, length);
    EndTag(length);
}

bool FLVWriter::BeginTag(std::uint8_t type, std::uint32_t timestamp, std::uint32_t streamId, std::uint32_t length) {
    if (length == 0) return false;
    if (type == kAudioTag && !audioSeen_) {
        audioSeen_ = true;
        UpdateHeaderFlags();
    } else if (type == kVideoTag && !videoSeen_) {
        videoSeen_ = true;
        UpdateHeaderFlags();
    }
    lastTimestamp_ = static_cast<std::int32_t>(timestamp);
    // Numbers go most significant byte first, but the timestamp's top byte follows its lower
    // three: 0x01020304 is stored as 02 03 04 01.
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
    return true;
}

void FLVWriter::EndTag(std::uint32_t length) {
    // The back-pointer counts the tag's header and data but not itself: 100 bytes of data give
    // 111.
    WriteUInt32BE(length + kTagHeaderSize);
    if (pending_ >= kCollectLimit) Flush();
}

// Hands the pieces over in as few writes as the file takes them; a failed write keeps exactly
// what the file did not take.
void FLVWriter::Flush() {
    while (pending_ > 0) {
        const std::int64_t result = file_.WritePieces(pieces_.data() + written_, pieces_.size() - written_);
        // Nothing has been changed for this attempt yet, so a later Flush starts again at the same
        // byte.
        if (result <= 0) throw EFLVError("Write error.");
        auto taken = static_cast<std::size_t>(result);
        flushed_ += result;
        pending_ -= taken;
        // Spreads the accepted bytes over the pieces. With pieces of 11, 500 and 4 bytes and 300
        // taken, the first is finished and the second starts 289 bytes further on with 211 left.
        while (taken > 0) {
            platform::FilePiece& piece = pieces_[written_];
            const std::size_t part = std::min(taken, piece.size);
            piece.data = static_cast<const std::uint8_t*>(piece.data) + part;
            piece.size -= part;
            taken -= part;
            if (piece.size == 0) ++written_;
        }
    }
    // Reached only when nothing is pending; an error above skips it, so unwritten pieces keep the
    // memory they point to.
    Recycle();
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
    if (length == 0) return;
    std::vector<std::uint8_t>* block = gatheringUsed_ ? &gathering_[gatheringUsed_ - 1] : nullptr;
    // Pieces point into the block, so it must not reallocate. With a capacity of 16384 and 16380
    // bytes used, a 4-byte write still fits, while an 11-byte one takes the next block.
    if (!block || block->capacity() - block->size() < length) {
        if (gatheringUsed_ == gathering_.size()) gathering_.emplace_back();
        block = &gathering_[gatheringUsed_++];
        block->clear();
        block->reserve(std::max(kGatherBlock, length));
    }
    // Where the new bytes will lie; the insert cannot move the block, because the room was checked
    // or reserved above.
    const std::uint8_t* at = block->data() + block->size();
    block->insert(block->end(), data, data + length);
    // Bytes right after the last piece's, in the same block, extend it.
    platform::FilePiece* last = pieces_.size() > written_ ? &pieces_.back() : nullptr;
    if (last && static_cast<const std::uint8_t*>(last->data) + last->size == at) {
        last->size += length;
        pending_ += length;
        return;
    }
    AddPiece(at, length);
}

void FLVWriter::AddPiece(const std::uint8_t* data, std::size_t length) {
    pieces_.push_back({data, length});
    pending_ += length;
}

void FLVWriter::Recycle() {
    pieces_.clear();
    written_ = 0;
    // The blocks stay allocated; WriteBytes clears each one when it takes it into use again.
    gatheringUsed_ = 0;
    for (std::vector<std::uint8_t>& bytes : kept_) {
        // Vectors beyond the limit are not saved and are freed with kept_ below.
        if (spares_.size() == kMaxSpares) break;
        bytes.clear();
        spares_.push_back(std::move(bytes));
    }
    kept_.clear();
}

void FLVWriter::UpdateHeaderFlags() {
    const std::uint8_t flags = (audioSeen_ ? 4 : 0) | (videoSeen_ ? 1 : 0);
    if (file_.Seek(kFlagsOffset, SEEK_SET) != kFlagsOffset) throw EFLVError("Seek ERROR.");
    if (file_.Write(&flags, 1) != 1) throw EFLVError("Write error.");
    // Back to the end of what the file holds, not to Position(): pending bytes are not in the file
    // yet and must follow flushed_ directly.
    if (file_.Seek(flushed_, SEEK_SET) != flushed_) throw EFLVError("Seek ERROR.");
}

}  // namespace flv
