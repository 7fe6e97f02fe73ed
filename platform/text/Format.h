#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

// One printf-style formatter for every format text of the program. It takes the conventions the
// formats were written in (MSVC: "%s" is a wide string in a wide format, "%hs" narrow, "%ls" wide,
// "%I64d" 64-bit) but reads each argument by its real C++ type, so a size modifier can neither
// truncate a value nor make a call read the wrong bytes. A text argument goes into either kind of
// format and is converted (narrow text is UTF-8). The result has no length limit. "%n" writes
// nothing; a conversion without an argument prints nothing.
//
// Formats are always literals of the program: a message or user text is an argument, never a
// format.
namespace platform {
namespace format_detail {

struct Arg {
    enum class Kind { Signed, Unsigned, Double, Character, NarrowText, WideText, Pointer };
    Kind kind;
    int bytes = 0;  // width of an integer argument, for "%x" of a negative value
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    char32_t c = 0;
    const void* p = nullptr;
    std::string_view narrow;
    std::wstring_view wide;
};

template <class T>
Arg MakeArg(const T& value) {
    Arg a{};
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, char> || std::is_same_v<D, wchar_t> || std::is_same_v<D, char16_t> ||
                  std::is_same_v<D, char32_t>) {
        a.kind = Arg::Kind::Character;
        a.c = static_cast<char32_t>(static_cast<std::make_unsigned_t<D>>(value));
        a.i = static_cast<std::int64_t>(a.c);
        a.u = a.c;
        a.bytes = sizeof(D);
    } else if constexpr (std::is_same_v<D, bool>) {
        a.kind = Arg::Kind::Signed;
        a.i = value ? 1 : 0;
        a.bytes = 4;
    } else if constexpr (std::is_enum_v<D>) {
        a.kind = Arg::Kind::Signed;
        a.i = static_cast<std::int64_t>(value);
        a.bytes = sizeof(D);
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
        a.kind = Arg::Kind::Signed;
        a.i = value;
        a.bytes = sizeof(D);
    } else if constexpr (std::is_integral_v<D>) {
        a.kind = Arg::Kind::Unsigned;
        a.u = value;
        a.bytes = sizeof(D);
    } else if constexpr (std::is_floating_point_v<D>) {
        a.kind = Arg::Kind::Double;
        a.d = static_cast<double>(value);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        a.kind = Arg::Kind::NarrowText;
        if constexpr (std::is_pointer_v<T>) {
            if (value == nullptr) a.narrow = "(null)";
            else a.narrow = value;
        } else {
            a.narrow = std::string_view(value);
        }
    } else if constexpr (std::is_convertible_v<const T&, std::wstring_view>) {
        a.kind = Arg::Kind::WideText;
        if constexpr (std::is_pointer_v<T>) {
            if (value == nullptr) a.wide = L"(null)";
            else a.wide = value;
        } else {
            a.wide = std::wstring_view(value);
        }
    } else if constexpr (std::is_pointer_v<D> || std::is_null_pointer_v<D>) {
        a.kind = Arg::Kind::Pointer;
        a.p = value;
    } else {
        static_assert(sizeof(T) == 0, "this type cannot be formatted");
    }
    return a;
}

std::string FormatNarrow(std::string_view format, std::span<const Arg> args);
std::wstring FormatWide(std::wstring_view format, std::span<const Arg> args);

}  // namespace format_detail

template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
    const format_detail::Arg list[] = {format_detail::MakeArg(args)..., format_detail::Arg{}};
    return format_detail::FormatNarrow(format, std::span(list, sizeof...(Args)));
}

template <class... Args>
std::wstring Format(std::wstring_view format, const Args&... args) {
    const format_detail::Arg list[] = {format_detail::MakeArg(args)..., format_detail::Arg{}};
    return format_detail::FormatWide(format, std::span(list, sizeof...(Args)));
}

// Overloads for literals, which would otherwise match both of the above.
template <class... Args>
std::string Format(const char* format, const Args&... args) {
    return Format(std::string_view(format), args...);
}

template <class... Args>
std::wstring Format(const wchar_t* format, const Args&... args) {
    return Format(std::wstring_view(format), args...);
}

}  // namespace platform
