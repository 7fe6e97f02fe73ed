/*
 * Builds MenuOrder test streams as raw little-endian bytes, both well-formed and deliberately
 * broken. MenuOrderStream puts a 20-byte header in front of entries that come from the two entry
 * builders, and both of those take the part holding the name from ExtensionBlock.
 */
#include "tests/app/browser/MenuOrderBytes.h"

#include "platform/text/Encoding.h"
#include "platform/text/LittleEndian.h"

namespace {

using platform::AppendLittleEndian;

constexpr std::uint16_t kExtensionOffset = 14;

std::string Utf16(const std::wstring& text) {
    std::string bytes;
    for (char16_t unit : platform::WideToUtf16(text)) AppendLittleEndian(bytes, static_cast<std::uint16_t>(unit));
    return bytes;
}

// The extension block up to the end of the name, without the terminator.
std::string ExtensionBlock(const std::wstring& name, std::size_t nameBytes) {
    std::string block;
    // The stored size counts its own 2 bytes, the 36 filler bytes and nameBytes, which the caller
    // passes separately from the name really appended.
    AppendLittleEndian(block, static_cast<std::uint16_t>(38 + nameBytes));
    block += std::string(36, '\x02') + Utf16(name);
    return block;
}

}  // namespace

std::string MenuOrderEntry(const std::wstring& name, std::int32_t order) {
    const std::string utf16 = Utf16(name);
    std::string identifier;
    // This size stops after the terminator and leaves out the 8 bytes behind it. For "a" it is 14
    // + 38 + 2 + 2 = 56, while the whole entry takes 8 + 64 = 72.
    AppendLittleEndian(identifier, static_cast<std::uint16_t>(kExtensionOffset + 38 + utf16.size() + 2));
    identifier += std::string(kExtensionOffset - 2, '\x01');
    identifier += ExtensionBlock(name, utf16.size() + 2) + std::string(2, '\0');
    AppendLittleEndian(identifier, kExtensionOffset);
    identifier += std::string(6, '\x03');
    std::string entry;
    AppendLittleEndian(entry, static_cast<std::uint32_t>(8 + identifier.size()));
    AppendLittleEndian(entry, order);
    return entry + identifier;
}

std::string MenuOrderStream(std::uint32_t count, const std::string& entries, std::uint32_t second) {
    std::string stream;
    AppendLittleEndian(stream, std::uint32_t{8});
    AppendLittleEndian(stream, second);
    AppendLittleEndian(stream, static_cast<std::uint32_t>(entries.size()));
    AppendLittleEndian(stream, std::uint32_t{1});
    AppendLittleEndian(stream, count);
    return stream + entries;
}

std::string UnterminatedMenuOrderEntry(const std::wstring& name) {
    // Size 20 puts the block's offset at entry offset 12, inside the identifier.
    std::string entry;
    AppendLittleEndian(entry, std::uint32_t{20});
    AppendLittleEndian(entry, std::int32_t{0});
    AppendLittleEndian(entry, std::uint16_t{0x40});
    AppendLittleEndian(entry, std::uint16_t{0x0101});
    AppendLittleEndian(entry, kExtensionOffset);
    // With the 6 bytes above, these 8 make the block start at entry offset 22, past the 20 bytes
    // the entry claims.
    entry += std::string(kExtensionOffset - 6, '\x01');
    return entry + ExtensionBlock(name, 0);
}
