/*
 * Checks a cache entry file and locates its parts from both ends, since only the key's length
 * stands at the front. ParseCacheEntryFile reads the header, then the last end record, whose
 * stream size and flags tell where the response information starts and so where the body's end
 * record must be. Only when both records are in place does it read the key and the response
 * information, which PickleReader takes apart field by field. All file access goes through the
 * caller's read function, so the same steps serve a file and a block of memory.
 */
#include "app/browser/CacheEntryFile.h"

#include <cstring>

#include "platform/text/LittleEndian.h"

namespace {

constexpr std::uint64_t kInitialMagic = 0xfcfb6d1ba7725c30ULL;
constexpr std::uint64_t kFinalMagic = 0xf4fa6f45970d41d8ULL;
constexpr std::uint32_t kEntryVersion = 5;
constexpr std::uint64_t kHeaderSize = 24;
constexpr std::uint64_t kEndRecordSize = 24;
constexpr std::uint32_t kHasKeySha256 = 2;
constexpr std::uint64_t kKeySha256Size = 32;
// The engine refuses longer addresses (2 MiB) and longer response headers (256 KiB); the caps
// keep a damaged length from allocating much.
constexpr std::uint32_t kMaxKeyLength = 4u << 20;
constexpr std::uint32_t kMaxResponseInfoSize = 1u << 20;
constexpr std::int32_t kResponseInfoVersion = 3;
constexpr std::int32_t kResponseInfoVersionMask = 0xFF;

struct EndRecord {
    std::uint64_t magic = 0;
    std::uint32_t flags = 0;
    std::uint32_t streamSize = 0;
};

template <class T>
T At(const char* bytes, std::size_t offset) {
    return platform::ReadLittleEndian<T>(bytes + offset);
}

// The magic number is tested last, so `record` is filled even when the result is false; callers
// must not use it then.
bool ReadEndRecord(const TReadEntryBytes& read, std::uint64_t offset, EndRecord& record) {
    char bytes[kEndRecordSize];
    if (!read(offset, sizeof bytes, bytes)) return false;
    record.magic = At<std::uint64_t>(bytes, 0);
    record.flags = At<std::uint32_t>(bytes, 8);
    record.streamSize = At<std::uint32_t>(bytes, 16);
    return record.magic == kFinalMagic;
}

// The fields of the pickle that the reader needs. The pickle's own reader keeps every field at a
// 4-byte boundary, which the fields read here fall on by their sizes.
class PickleReader {
public:
    explicit PickleReader(const std::string& pickle) : pickle_(pickle) {}

    bool Begin() {
        std::uint32_t payload;
        if (!Take(payload)) return false;
        // position_ is 4 here, after the size field itself. The payload is compared with what
        // remains instead of being added first, so a huge size cannot wrap.
        if (payload > pickle_.size() - position_) return false;
        end_ = position_ + payload;
        return true;
    }

    template <class T>
    bool Take(T& value) {
        // position_ never passes end_, which keeps this subtraction from wrapping. A failed read
        // leaves position_ where it was.
        if (end_ - position_ < sizeof(T)) return false;
        value = At<T>(pickle_.data(), position_);
        position_ += sizeof(T);
        return true;
    }

    bool TakeString(std::string& text) {
        std::int32_t length;
        // The sign is tested before the cast, because a negative length would turn into a huge
        // unsigned one.
        if (!Take(length) || length < 0 || static_cast<std::size_t>(length) > end_ - position_) return false;
        text.assign(pickle_, position_, static_cast<std::size_t>(length));
        position_ += static_cast<std::size_t>(length);
        return true;
    }

private:
    const std::string& pickle_;
    std::size_t position_ = 0;
    // Starts as the whole pickle so that Begin can read the size field through Take; Begin then
    // narrows it to the payload.
    std::size_t end_ = pickle_.size();
};

bool ParseResponseInfo(const std::string& pickle, TCacheEntryFile& entry) {
    PickleReader reader(pickle);
    std::int32_t flags;
    if (!reader.Begin() || !reader.Take(flags) || (flags & kResponseInfoVersionMask) != kResponseInfoVersion) {
        return false;
    }
    // The order of the calls is the order of the stored fields. A failure part way leaves `entry`
    // half filled, and the caller drops it.
    return reader.Take(entry.RequestTime) && reader.Take(entry.ResponseTime) && reader.TakeString(entry.HeaderBlock) &&
           !entry.HeaderBlock.empty();
}

}  // namespace

std::optional<TCacheEntryFile> ParseCacheEntryFile(std::uint64_t fileSize, const TReadEntryBytes& read) {
    // Every offset below is a sum of the file size and a few 32-bit values checked against it,
    // so none wraps.
    if (fileSize < kHeaderSize + 2 * kEndRecordSize) return std::nullopt;
    char header[kHeaderSize];
    if (!read(0, sizeof header, header)) return std::nullopt;
    const auto keyLength = At<std::uint32_t>(header, 12);
    if (At<std::uint64_t>(header, 0) != kInitialMagic || At<std::uint32_t>(header, 8) != kEntryVersion ||
        keyLength > kMaxKeyLength) {
        return std::nullopt;
    }

    EndRecord responseEnd;
    if (!ReadEndRecord(read, fileSize - kEndRecordSize, responseEnd) || responseEnd.streamSize > kMaxResponseInfoSize) {
        return std::nullopt;
    }
    const std::uint64_t tail =
        kEndRecordSize + ((responseEnd.flags & kHasKeySha256) ? kKeySha256Size : 0) + responseEnd.streamSize;
    TCacheEntryFile entry;
    entry.BodyOffset = kHeaderSize + keyLength;
    // This check must precede the subtractions below, which could wrap without it. Equality is
    // allowed and means an empty body.
    if (entry.BodyOffset + kEndRecordSize + tail > fileSize) return std::nullopt;
    const std::uint64_t responseOffset = fileSize - tail;
    // Example: a 264-byte file with a 10-byte key, 50 bytes of response information and a SHA-256
    // has a tail of 24 + 32 + 50 = 106. The response information starts at 158, the body's end
    // record at 134 and the body at 34, so the body has 100 bytes.
    const std::uint64_t bodyEnd = responseOffset - kEndRecordSize;
    EndRecord bodyEndRecord;
    // Finding the magic number exactly here also confirms the key length and the sizes, since a
    // wrong one would move this position.
    if (!ReadEndRecord(read, bodyEnd, bodyEndRecord)) return std::nullopt;
    entry.BodySize = bodyEnd - entry.BodyOffset;

    entry.Key.resize(keyLength);
    std::string pickle(responseEnd.streamSize, '\0');
    if (!read(kHeaderSize, keyLength, entry.Key.data()) || !read(responseOffset, pickle.size(), pickle.data()) ||
        !ParseResponseInfo(pickle, entry)) {
        return std::nullopt;
    }
    return entry;
}

std::optional<TCacheEntryFile> ParseCacheEntryFile(std::span<const std::uint8_t> bytes) {
    return ParseCacheEntryFile(bytes.size(), [bytes](std::uint64_t offset, std::size_t count, char* out) {
        // The offset is tested first so that the subtraction cannot wrap. A count of 0 skips the
        // copy, as memcpy needs valid pointers even for no bytes.
        if (offset > bytes.size() || bytes.size() - offset < count) return false;
        if (count > 0) std::memcpy(out, bytes.data() + offset, count);
        return true;
    });
}
