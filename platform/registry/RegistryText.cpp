/*
 * Turns a tree of keys into lines of text and reads such text back into a tree. For writing,
 * FormatKeys walks the tree with its own stack and passes names and values through the escaping
 * helpers; for reading, ParseRegistryText takes one line at a time and undoes each step with the
 * matching helper. The two directions must change together, since each escape written here has to
 * be understood here. Reading state is the current key, which a key line sets and the value lines
 * after it fill.
 */
#include "platform/registry/RegistryText.h"

#include <cstdio>
#include <vector>

namespace platform::registry {
namespace {

// Deeper key lines are damaged: no setting of the programs lies that deep.
constexpr std::size_t kMaxKeyDepth = 512;

// Starts with ";" and ends with a line break, so ParseRegistryText skips it as a comment line.
constexpr std::string_view kHeader =
    "; Settings of orbitClip3 for this user. The program rewrites this file whole; edit it only "
    "while the program is closed.\n";

// Takes an unsigned char so that the bytes of non-ASCII UTF-8, 0x80 and above, do not count as
// control bytes and are written as they are.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Always two digits, which lets the readers take exactly two and need no end mark; the third
// element holds the terminating zero.
std::string Hex2(unsigned char c) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", c);
    return digits;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two hex digits at `at`, or -1.
int HexByte(std::string_view text, std::size_t at) {
    if (at + 2 > text.size()) return -1;
    const int high = HexDigit(text[at]);
    const int low = HexDigit(text[at + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// "%" itself is escaped, so that every "%" in the output starts an escape: "50%" becomes "50%25".
// A line break becomes "%0a", which keeps a key on one line. Brackets can stay, because the reader
// strips only the first and last character of the line.
std::string EscapeKeyName(std::string_view name) {
    std::string out;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '%' || IsControl(u)) {
            out += '%';
            out += Hex2(u);
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> UnescapeKeyName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            out += name[i];
            continue;
        }
        const int byte = HexByte(name, i + 1);
        if (byte < 0) return std::nullopt;
        out += static_cast<char>(byte);
        // Skips the two digits; the loop's own step skips the "%".
        i += 2;
    }
    return out;
}

// A control byte without a short escape becomes "\x" and exactly two digits, so a hex letter after
// it is not drawn in: byte 01 followed by "a" gives "\x01a" and reads back as those two
// characters.
std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (IsControl(u)) {
                out += "\\x" + Hex2(u);
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// Reads a quoted text starting at `at` (the opening quote) and moves `at` past its closing quote.
std::optional<std::string> Unquote(std::string_view line, std::size_t& at) {
    // On every failure `at` keeps its old value; it moves only once the closing quote is found.
    if (at >= line.size() || line[at] != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = at + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            at = i + 1;
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character escapes nothing, so the text is damaged.
        if (++i >= line.size()) return std::nullopt;
        switch (line[i]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            const int byte = HexByte(line, i + 1);
            if (byte < 0) return std::nullopt;
            out += static_cast<char>(byte);
            i += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    // The line ended before a closing quote.
    return std::nullopt;
}

std::string FormatValue(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return Quote(*text);
    if (const auto* number = std::get_if<std::uint32_t>(&value)) {
        // Eight digits and the terminating zero, enough for any 32-bit number.
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", *number);
        return std::string("dword:") + digits;
    }
    std::string out = "hex:";
    const auto& bytes = std::get<std::vector<std::uint8_t>>(value);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += ',';
        out += Hex2(bytes[i]);
    }
    return out;
}

// The prefix chooses the type, and the data must match to its last character; anything left over
// makes the whole value unreadable.
std::optional<Value> ParseValue(std::string_view data) {
    if (data.starts_with('"')) {
        std::size_t end = 0;
        auto text = Unquote(data, end);
        if (!text || end != data.size()) return std::nullopt;
        return Value(std::move(*text));
    }
    if (data.starts_with("dword:")) {
        const std::string_view digits = data.substr(6);
        // At most eight digits, so the number cannot overflow 32 bits. Fewer are accepted:
        // "dword:1f" gives 31.
        if (digits.empty() || digits.size() > 8) return std::nullopt;
        std::uint32_t number = 0;
        for (char c : digits) {
            const int digit = HexDigit(c);
            if (digit < 0) return std::nullopt;
            number = number * 16 + static_cast<std::uint32_t>(digit);
        }
        return Value(number);
    }
    if (data.starts_with("hex:")) {
        const std::string_view list = data.substr(4);
        std::vector<std::uint8_t> bytes;
        // Each step covers two digits and a comma. For "2c,00" the byte at 0 is checked with the
        // comma at 2, then the byte at 3 ends the list. An empty list gives an empty byte value,
        // just as FormatValue writes one.
        for (std::size_t i = 0; i < list.size(); i += 3) {
            const int byte = HexByte(list, i);
            if (byte < 0 || (i + 2 < list.size() && list[i + 2] != ',')) return std::nullopt;
            bytes.push_back(static_cast<std::uint8_t>(byte));
        }
        // The loop accepts "2c,": the comma is in its place and the next step is already past the
        // end. Hence this separate check.
        if (!list.empty() && list.back() == ',') return std::nullopt;
        return Value(std::move(bytes));
    }
    return std::nullopt;
}

// Depth first, without recursion; the path of the key being written grows and shrinks in place.
void FormatKeys(const Key& root, std::string& out) {
    // One open key on the stack: the subkeys still to be visited and the length of the path that
    // names the key.
    struct Level {
        std::map<std::string, Key, CompareTextLess>::const_iterator next, end;
        std::size_t pathLength;
    };
    std::string path;
    std::vector<Level> levels;
    const auto enter = [&](const Key& key) {
        // A key without values is written only when no subkey's line names it already.
        if (!key.values.empty() || (!path.empty() && key.subkeys.empty())) {
            // For the root the path is empty, so its own values stand under "[]".
            out += '[' + path + "]\n";
            for (const auto& [name, value] : key.values) out += Quote(name) + '=' + FormatValue(value) + '\n';
        }
        levels.push_back({key.subkeys.begin(), key.subkeys.end(), path.size()});
    };
    enter(root);
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.end) {
            levels.pop_back();
            continue;
        }
        // Steps the iterator before `enter`, whose push_back may move the stack's elements and
        // leave `level` dangling. `name` and `subkey` refer to the tree itself and stay valid.
        const auto& [name, subkey] = *level.next++;
        // Cuts off what an earlier sibling appended: after "a\b", the next subkey of "a" starts
        // again from "a" and gives "a\c".
        path.resize(level.pathLength);
        if (!path.empty()) path += '\\';
        path += EscapeKeyName(name);
        enter(subkey);
    }
}

// A key line's path, or nullopt when a name is badly escaped or the path too deep.
std::optional<KeyPath> ParseKeyLine(std::string_view inner) {
    KeyPath escapedPath = SplitKeyPath(inner);
    // Checked before anything is created, so a damaged line cannot build an extremely deep tree.
    if (escapedPath.size() > kMaxKeyDepth) return std::nullopt;
    KeyPath path;
    for (const std::string& escaped : escapedPath) {
        auto name = UnescapeKeyName(escaped);
        if (!name) return std::nullopt;
        path.push_back(std::move(*name));
    }
    return path;
}

}  // namespace

std::string FormatRegistryText(const Key& root) {
    std::string out(kHeader);
    FormatKeys(root, out);
    return out;
}

ParsedRegistry ParseRegistryText(std::string_view text) {
    ParsedRegistry parsed;
    // Null until the first readable key line; a value line before that counts as damaged. The
    // pointer stays valid while the tree grows, because std::map does not move its elements.
    Key* current = nullptr;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its line break; `start` then passes the end and the loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank and comment lines are skipped, so the number is the line's place in
        // the whole text.
        ++lineNumber;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.starts_with(';')) continue;

        bool understood = false;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            if (auto path = ParseKeyLine(line.substr(1, line.size() - 2))) {
                // A key that is named twice is continued, not replaced, as CreateKey returns the
                // existing one.
                current = &CreateKey(parsed.root, *path);
                understood = true;
            }
        } else if (current && line.front() == '"') {
            std::size_t at = 0;
            auto name = Unquote(line, at);
            // The "=" must follow the closing quote directly. One inside the name does no harm,
            // since Unquote has already passed it.
            if (name && at < line.size() && line[at] == '=') {
                if (auto value = ParseValue(line.substr(at + 1))) {
                    // When a name is repeated the later value wins, while the name keeps the case
                    // of its first line.
                    current->values.insert_or_assign(std::move(*name), std::move(*value));
                    understood = true;
                }
            }
        }
        if (!understood && !parsed.firstDamagedLine) parsed.firstDamagedLine = lineNumber;
    }
    return parsed;
}

}  // namespace platform::registry
