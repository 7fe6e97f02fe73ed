/*
 * Formats printf-style text from a list of typed arguments, for narrow and wide strings with the
 * same code. FormatAny walks the format, gathers each conversion into a Field and takes arguments
 * strictly in order; Convert then turns one argument into text. Numbers are passed to snprintf
 * with a rebuilt format, while characters and strings are cut and padded here. Because each
 * argument carries its own kind and size, a conversion letter that does not match it leads to a
 * conversion of the value and not to a misread argument.
 */
#include "platform/text/Format.h"

#include <locale.h>
#include <clocale>
#include <cstdio>

#include "platform/text/Encoding.h"

namespace platform::format_detail {
namespace {

// One conversion of a format text: its flags, field width, precision and conversion letter.
struct Field {
    std::string flags;  // any of "-+ #0"
    // Negative means not given. For the precision this differs from 0, which cuts a string to
    // nothing.
    int width = -1;
    int precision = -1;
    char conversion = 0;
};

// The program never depends on the user's locale for numbers, even after a toolkit called
// setlocale: floating-point output goes through the "C" locale of this thread only.
class CLocaleScope {
public:
    CLocaleScope() : previous_(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    static locale_t CLocale() {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
        return c;
    }
    // The locale this thread had before, put back at the end of the scope.
    locale_t previous_;
};

// Builds the format for one number: flags "-", width 8, precision 3 and "lld" give "%-8.3lld".
std::string PrintfField(const Field& field, const char* lengthAndConversion) {
    std::string s = "%" + field.flags;
    if (field.width >= 0) s += std::to_string(field.width);
    if (field.precision >= 0) s += "." + std::to_string(field.precision);
    return s + lengthAndConversion;
}

template <class... T>
std::string CPrintf(const std::string& format, T... values) {
    // The first call only measures, so a result of any length fits. The second needs room for the
    // terminating zero, which is then cut off again.
    const int n = std::snprintf(nullptr, 0, format.c_str(), values...);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), values...);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::uint64_t AsUnsigned(const Arg& a) {
    if (a.kind == Arg::Kind::Unsigned || a.kind == Arg::Kind::Character) return a.u;
    // Goes through the signed type, because converting a negative double straight to an unsigned
    // type is undefined.
    if (a.kind == Arg::Kind::Double) return static_cast<std::uint64_t>(static_cast<std::int64_t>(a.d));
    // A negative value reads as the unsigned number of its own width, as printf shows it.
    const auto value = static_cast<std::uint64_t>(a.i);
    // Eight bytes are handled apart, as a shift by 64 would be undefined. A four-byte -1 is masked
    // to FFFFFFFF.
    return a.bytes >= 8 ? value : value & ((std::uint64_t{1} << (a.bytes * 8)) - 1);
}

std::int64_t AsSigned(const Arg& a) {
    if (a.kind == Arg::Kind::Signed) return a.i;
    if (a.kind == Arg::Kind::Double) return static_cast<std::int64_t>(a.d);
    if (a.kind == Arg::Kind::Pointer) return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(a.p));
    // An unsigned value of its own width with the top bit set reads as negative, as printf shows it.
    if (a.bytes >= 8 || a.bytes == 0) return static_cast<std::int64_t>(a.u);
    const int bits = a.bytes * 8;
    const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
    // Extends the sign without a branch: for the one-byte value F0, F0 ^ 80 is 70, and 70 - 80 in
    // hex is -16.
    return static_cast<std::int64_t>((a.u ^ sign) - sign);
}

double AsDouble(const Arg& a) {
    switch (a.kind) {
    case Arg::Kind::Double: return a.d;
    case Arg::Kind::Signed: return static_cast<double>(a.i);
    case Arg::Kind::Unsigned:
    case Arg::Kind::Character: return static_cast<double>(a.u);
    // Pointers and texts have no numeric reading here and print as zero.
    default: return 0;
    }
}

int AsInt(const Arg& a) { return static_cast<int>(a.kind == Arg::Kind::Signed ? a.i : static_cast<std::int64_t>(a.u)); }

// The per-format character handling: how text arguments become output text.
template <class Char>
struct Text;

template <>
struct Text<char> {
    using String = std::string;
    static String FromArg(const Arg& a) {
        if (a.kind == Arg::Kind::NarrowText) return String(a.narrow);
        if (a.kind == Arg::Kind::WideText) return WideToUtf8(a.wide);
        return {};
    }
    static String FromChar(char32_t c) { return WideToUtf8(std::wstring(1, static_cast<wchar_t>(c))); }
    static String FromAscii(const std::string& s) { return s; }
    // A precision cuts narrow text in bytes, but never inside a UTF-8 sequence.
    static void Cut(String& s, std::size_t n) {
        // Steps back from the cut while the first byte to be dropped is a trailing one. Cutting
        // the three-byte E2 82 AC to two bytes therefore leaves nothing, not half a character.
        if (s.size() <= n) return;
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
        s.resize(n);
    }
    // Counts the bytes that start a character, so a field width pads by characters although a
    // precision cuts by bytes.
    static std::size_t Columns(const String& s) {
        std::size_t count = 0;
        for (unsigned char c : s) count += (c & 0xC0) != 0x80;
        return count;
    }
};

template <>
struct Text<wchar_t> {
    using String = std::wstring;
    static String FromArg(const Arg& a) {
        if (a.kind == Arg::Kind::WideText) return String(a.wide);
        if (a.kind == Arg::Kind::NarrowText) return Utf8ToWide(a.narrow);
        return {};
    }
    static String FromChar(char32_t c) { return String(1, static_cast<wchar_t>(c)); }
    // Widening byte by byte is enough, as only snprintf's output for numbers comes here.
    static String FromAscii(const std::string& s) { return String(s.begin(), s.end()); }
    static void Cut(String& s, std::size_t n) {
        if (s.size() > n) s.resize(n);
    }
    static std::size_t Columns(const String& s) { return s.size(); }
};

// Fills with spaces on the left, or on the right with the "-" flag; a "0" flag has no effect on
// characters and strings. A body that is already wide enough is never shortened.
template <class Char>
typename Text<Char>::String Pad(typename Text<Char>::String body, const Field& field) {
    const std::size_t columns = Text<Char>::Columns(body);
    if (field.width < 0 || columns >= static_cast<std::size_t>(field.width)) return body;
    const typename Text<Char>::String fill(static_cast<std::size_t>(field.width) - columns, Char(' '));
    return field.flags.find('-') != std::string::npos ? body + fill : fill + body;
}

template <class Char>
typename Text<Char>::String Convert(const Field& field, const Arg& a) {
    using T = Text<Char>;
    switch (field.conversion) {
    case 'd':
    // The value has been widened to 64 bits, so the length is always "ll", whatever the format
    // text said.
    case 'i': return T::FromAscii(CPrintf(PrintfField(field, "lld"), static_cast<long long>(AsSigned(a))));
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
        const char conv[] = {'l', 'l', field.conversion, '\0'};
        return T::FromAscii(CPrintf(PrintfField(field, conv), static_cast<unsigned long long>(AsUnsigned(a))));
    }
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A': {
        const char conv[] = {field.conversion, '\0'};
        // Must live until the return expression has been evaluated; it keeps the decimal separator
        // a point.
        CLocaleScope cLocale;
        return T::FromAscii(CPrintf(PrintfField(field, conv), AsDouble(a)));
    }
    case 'p': {
        const auto value = a.kind == Arg::Kind::Pointer ? reinterpret_cast<std::uintptr_t>(a.p)
                                                        : static_cast<std::uintptr_t>(AsUnsigned(a));
        Field hex = field;
        // Replaces any given precision, so a pointer shows all its digits in upper case without
        // "0x": with eight-byte pointers, 1234 in hex prints as 0000000000001234.
        hex.precision = 2 * static_cast<int>(sizeof(void*));
        return T::FromAscii(CPrintf(PrintfField(hex, "llX"), static_cast<unsigned long long>(value)));
    }
    case 'c':
    case 'C': {
        // Any other kind of argument is read as the number of a code point.
        const char32_t c = a.kind == Arg::Kind::Character ? a.c : static_cast<char32_t>(AsUnsigned(a));
        return Pad<Char>(T::FromChar(c), field);
    }
    case 's':
    case 'S': {
        auto text = T::FromArg(a);
        // Cut first, then padded: "%5.2s" with "abc" gives three spaces and "ab".
        if (field.precision >= 0) T::Cut(text, static_cast<std::size_t>(field.precision));
        return Pad<Char>(std::move(text), field);
    }
    default: return {};
    }
}

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

template <class Char>
typename Text<Char>::String FormatAny(std::basic_string_view<Char> format, std::span<const Arg> args) {
    typename Text<Char>::String out;
    out.reserve(format.size() + 16 * args.size());
    std::size_t next = 0;
    // Null once the arguments are used up. A "*" takes its argument before the value does, so
    // "%*d" needs the width first and the number second.
    const auto take = [&]() -> const Arg* { return next < args.size() ? &args[next++] : nullptr; };

    for (std::size_t i = 0; i < format.size();) {
        if (format[i] != Char('%')) {
            out += format[i++];
            continue;
        }
        // Remembered so that an unfinished or unknown conversion can be copied to the output as it
        // stands.
        const std::size_t start = i++;
        if (i < format.size() && format[i] == Char('%')) {
            out += Char('%');
            ++i;
            continue;
        }
        Field field;
        while (i < format.size() &&
               std::string_view("-+ #0").find(static_cast<char>(format[i])) != std::string_view::npos) {
            field.flags += static_cast<char>(format[i++]);
        }
        if (i < format.size() && format[i] == Char('*')) {
            ++i;
            if (const Arg* w = take()) {
                field.width = AsInt(*w);
                // As in printf, a negative width from an argument means left-aligned: -8 becomes
                // the flag "-" and width 8.
                if (field.width < 0) {
                    field.flags += '-';
                    field.width = -field.width;
                }
            }
        } else {
            // The width starts at -1 and is raised to 0 before the first digit counts: "12" gives
            // 1, then 12. Without digits it stays -1.
            while (i < format.size() && IsDigit(format[i]))
                field.width = std::max(field.width, 0) * 10 + (format[i++] - '0');
        }
        if (i < format.size() && format[i] == Char('.')) {
            ++i;
            // A point without digits means precision 0.
            field.precision = 0;
            if (i < format.size() && format[i] == Char('*')) {
                ++i;
                // Every negative precision becomes -1, the same as none given.
                if (const Arg* p = take()) field.precision = std::max(AsInt(*p), -1);
            } else {
                while (i < format.size() && IsDigit(format[i]))
                    field.precision = field.precision * 10 + (format[i++] - '0');
            }
        }
        // Size modifiers, C's and MSVC's; the argument's own type decides the size.
        while (i < format.size()) {
            const auto c = format[i];
            if (c == Char('l') || c == Char('w') || c == Char('h') || c == Char('L') || c == Char('q') ||
                c == Char('j') || c == Char('z') || c == Char('t')) {
                ++i;
            } else if (c == Char('I')) {
                ++i;
                // "I64" and "I32" are skipped whole; otherwise their digits would be taken for the
                // conversion letter.
                if (i + 1 < format.size() && ((format[i] == Char('6') && format[i + 1] == Char('4')) ||
                                              (format[i] == Char('3') && format[i + 1] == Char('2')))) {
                    i += 2;
                }
            } else {
                break;
            }
        }
        // The format ended inside a conversion, so its text is shown unchanged.
        if (i >= format.size()) {
            out.append(format.substr(start));
            break;
        }
        const auto conversion = format[i++];
        if (conversion == Char('n')) {
            // Uses up the argument to keep the later ones in step, but writes nothing through it
            // and prints nothing.
            take();
            continue;
        }
        if (conversion > 0x7F ||
            std::string_view("diuxXoeEfFgGaApcCsS").find(static_cast<char>(conversion)) == std::string_view::npos) {
            // An unknown letter takes no value argument; the next conversion gets it.
            out.append(format.substr(start, i - start));
            continue;
        }
        field.conversion = static_cast<char>(conversion);
        // A conversion without an argument left prints nothing, not even its padding.
        if (const Arg* a = take()) out += Convert<Char>(field, *a);
    }
    return out;
}

}  // namespace

std::string FormatNarrow(std::string_view format, std::span<const Arg> args) { return FormatAny<char>(format, args); }

std::wstring FormatWide(std::wstring_view format, std::span<const Arg> args) {
    return FormatAny<wchar_t>(format, args);
}

}  // namespace platform::format_detail
