/*
 * Writes and reads the text of desktop entries. Exec carries two layers: FormatDesktopEntry quotes
 * the program as an argument first and then applies the string escapes, so readers undo them in
 * reverse, DesktopEntryValue the escapes and FirstArgument the quoting. A program /a$b is quoted
 * as "/a\$b" and stored as "/a\\$b". DesktopEntryProgram and DesktopEntryCommand both get Exec
 * through DesktopEntryValue, but only the first removes the quotes.
 */
#include "platform/fs/DesktopEntry.h"

#include <sstream>
#include <string_view>

namespace platform {
namespace {

constexpr const char* kGroup = "[Desktop Entry]";

// The string escapes of a value; a leading space would be taken for the space after "=".
std::string EscapeValue(const std::string& value) {
    std::string escaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        case '\t': escaped += "\\t"; break;
        case ' ': escaped += i == 0 ? "\\s" : " "; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string UnescapeValue(const std::string& value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's': text += ' '; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case '\\': text += '\\'; break;
        // An unknown escape such as "\;" keeps its backslash, so a later layer can still interpret
        // it.
        default: text += '\\'; text += value[i];
        }
    }
    return text;
}

// One quoted argument of Exec, before the string escapes.
std::string QuoteArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        // Doubled because a single % would begin a field code: "50%" becomes "50%%".
        if (c == '%') quoted += '%';
    }
    return quoted + "\"";
}

// The first argument of an Exec command (string escapes already undone).
std::string FirstArgument(const std::string& command) {
    std::size_t i = command.find_first_not_of(' ');
    if (i == std::string::npos) return {};
    std::string argument;
    const bool quoted = command[i] == '"';
    if (quoted) ++i;
    for (; i < command.size(); ++i) {
        const char c = command[i];
        // An escaped quote does not get here, as the backslash branch below consumes it together
        // with its backslash.
        if (quoted && c == '"') break;
        if (!quoted && c == ' ') break;
        if (quoted && c == '\\' && i + 1 < command.size()) {
            argument += command[++i];
        } else if (c == '%' && i + 1 < command.size() && command[i + 1] == '%') {
            argument += '%';
            ++i;
        } else {
            argument += c;
        }
    }
    return argument;
}

}  // namespace

std::string FormatDesktopEntry(const DesktopEntry& entry) {
    std::string text = std::string(kGroup) + "\n";
    text += "Type=Application\n";
    text += "Name=" + EscapeValue(entry.name) + "\n";
    text += "Comment=" + EscapeValue(entry.comment) + "\n";
    text += "Exec=" + EscapeValue(QuoteArgument(entry.program)) + "\n";
    text += "Path=" + EscapeValue(entry.workingFolder) + "\n";
    return text;
}

std::optional<std::string> DesktopEntryProgram(const std::string& text) {
    const auto command = DesktopEntryValue(text, "Exec");
    if (!command) return std::nullopt;
    return FirstArgument(*command);
}

std::optional<std::string> DesktopEntryValue(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    bool inGroup = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // Any other group header switches matching off, so a key of the same name in a later
            // group is not taken.
            inGroup = line == kGroup;
            continue;
        }
        if (!inGroup) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string name = line.substr(0, equals);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        // The match is exact and the first one wins: "Name[de]" is not "Name".
        if (name != key) continue;
        // Spaces after "=" are dropped before the escapes are undone, so a leading space written
        // as "\s" survives.
        const std::size_t valueStart = line.find_first_not_of(' ', equals + 1);
        return UnescapeValue(valueStart == std::string::npos ? "" : line.substr(valueStart));
    }
    return std::nullopt;
}

std::optional<std::string> DesktopEntryCommand(const std::string& text) {
    const auto command = DesktopEntryValue(text, "Exec");
    if (!command) return std::nullopt;
    std::string plain;
    for (std::size_t i = 0; i < command->size(); ++i) {
        const char c = (*command)[i];
        // Pairs are consumed from left to right, so "%%u" yields "%u" instead of losing the "%u"
        // as a field code. A % at the end is kept.
        if (c != '%' || i + 1 == command->size()) {
            plain += c;
        } else if ((*command)[i + 1] == '%') {
            plain += '%';
            ++i;
        } else if (std::string_view("fFuUdDnNickvm").find((*command)[i + 1]) != std::string_view::npos) {
            ++i;
        } else {
            // An unknown code keeps its %, and the next round adds its letter.
            plain += c;
        }
    }
    return plain;
}

}  // namespace platform
