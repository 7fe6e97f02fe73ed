#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The whole text as a number of type T, with "." as the decimal point whatever the locale;
// nullopt for an empty text, for anything around the number (blanks and a "+" included), and for
// a value T cannot hold.
template <class T>
std::optional<T> ParseNumber(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The same for wide text, whose number is written in ASCII.
template <class T>
std::optional<T> ParseNumber(std::wstring_view text) {
    std::string ascii;
    ascii.reserve(text.size());
    for (const wchar_t c : text) {
        if (c < 0 || c > 0x7F) return std::nullopt;
        ascii += static_cast<char>(c);
    }
    return ParseNumber<T>(std::string_view(ascii));
}

}  // namespace platform
