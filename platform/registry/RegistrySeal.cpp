#include "platform/registry/RegistrySeal.h"

#include <cstdint>
#include <cstdio>

namespace platform::registry {
namespace {

constexpr std::string_view kPrefix = "; check ";
constexpr std::size_t kDigits = 16;

// FNV-1a: enough to tell a whole file from a torn one, which is all the line is for.
std::uint64_t Hash(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

std::string CheckLine(std::string_view text) {
    char digits[kDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(Hash(text)));
    return std::string(kPrefix) + digits + "\n";
}

}  // namespace

std::string SealRegistryText(std::string text) {
    text += CheckLine(text);
    return text;
}

bool IsSealedRegistryText(std::string_view text) {
    const std::size_t lineSize = kPrefix.size() + kDigits + 1;
    if (text.size() < lineSize) return false;
    const std::string_view body = text.substr(0, text.size() - lineSize);
    return text.substr(body.size()) == CheckLine(body);
}

}  // namespace platform::registry
