#include "app/browser/MenuOrder.h"

#include "platform/text/Encoding.h"
#include "platform/text/LittleEndian.h"

namespace {

constexpr std::uint64_t kHeaderSize = 20;
// The size field, the order value and the offset of the extension block with what follows it.
constexpr std::uint32_t kMinimumEntrySize = 10;
constexpr std::uint64_t kIdentifierOffset = 8;
constexpr std::uint64_t kExtensionOffsetFromEnd = 8;
// Where the long name lies in the extension block, in the layout of Windows 6.x.
constexpr std::uint64_t kLongNameOffset = 38;

// Reads a number only where it lies wholly inside the bytes. Offsets are 64-bit and every one is
// a sum of at most a few 32-bit values, so none wraps.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    template <class T>
    bool Read(std::uint64_t offset, T& value) const {
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return false;
        value = platform::ReadLittleEndian<T>(reinterpret_cast<const char*>(bytes_.data() + offset));
        return true;
    }

    // The UTF-16 text from `offset` to its 16-bit terminator, which must end before the last byte.
    std::optional<std::wstring> NulTerminatedUtf16(std::uint64_t offset) const {
        std::u16string text;
        for (std::uint16_t unit;; offset += 2) {
            if (!Read(offset, unit)) return std::nullopt;
            if (unit == 0) break;
            text.push_back(static_cast<char16_t>(unit));
        }
        if (offset + 2 >= bytes_.size()) return std::nullopt;
        return platform::Utf16ToWide(text);
    }

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace

std::optional<std::vector<TMenuOrderEntry>> ParseMenuOrder(std::span<const std::uint8_t> bytes) {
    const Reader reader(bytes);
    // The word at 8 (the length of the data) is not looked at.
    std::uint32_t first, second, third, count;
    if (!reader.Read(0, first) || !reader.Read(4, second) || !reader.Read(12, third) || !reader.Read(16, count)) {
        return std::nullopt;
    }
    if (first != 8 || second != 2 || third != 1) return std::nullopt;

    std::vector<TMenuOrderEntry> entries;
    std::uint64_t entry = kHeaderSize;
    // Each entry moves on by at least kMinimumEntrySize bytes and reads inside the bytes, so the
    // loop ends with them whatever the count says.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t size;
        std::int32_t order;
        std::uint16_t extension, extensionSize;
        if (!reader.Read(entry, size) || size < kMinimumEntrySize || !reader.Read(entry + 4, order) ||
            !reader.Read(entry + size - kExtensionOffsetFromEnd, extension)) {
            return std::nullopt;
        }
        const std::uint64_t block = entry + kIdentifierOffset + extension;
        if (!reader.Read(block, extensionSize)) return std::nullopt;
        std::optional<std::wstring> name = reader.NulTerminatedUtf16(block + kLongNameOffset);
        if (!name) return std::nullopt;
        entries.push_back({std::move(*name), order});
        entry += size;
    }
    return entries;
}
