/*
 * Parses a table of pattern=target entries and picks the one that fits a connection best. The text
 * is cut into lines, the lines into tokens, and each token becomes an entry or is traced and
 * dropped, so one bad entry does not spoil the rest. Matching scores each entry and keeps the
 * highest. Nothing is cached between look-ups: each one reads the environment and the file again.
 */
#include "platform/net/HostOverrides.h"

#include <arpa/inet.h>
#include <cstdlib>

#include "platform/debug/DebugTrace.h"
#include "platform/fs/FileContent.h"
#include "platform/text/Number.h"
#include "platform/vcl/SysUtils.h"

namespace platform {
namespace {

std::string_view WithoutBrackets(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

std::optional<std::uint16_t> ParsePort(std::string_view digits) {
    const auto value = ParseNumber<unsigned>(digits);
    // The number is checked while still wider than a port, so 70000 is refused instead of being
    // cut to 4464.
    if (!value || *value == 0 || *value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

// "name", "name:port", "[v6]" or "[v6]:port" into the name (brackets removed) and the port text,
// which is empty without a port. False when the brackets do not close.
bool SplitHostPort(std::string_view text, std::string_view& host, std::string_view& port) {
    std::size_t colon;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos) return false;
        host = text.substr(1, close - 1);
        if (close + 1 == text.size()) {
            port = {};
            return true;
        }
        if (text[close + 1] != ':') return false;
        colon = close + 1;
    } else {
        // The last colon splits the text, which is why IPv6 needs brackets: a bare ::1 would give
        // the host ":" and the port "1". With no colon, substr up to npos takes the whole text as
        // the host.
        colon = text.rfind(':');
        host = text.substr(0, colon);
        if (colon == std::string_view::npos) {
            port = {};
            return true;
        }
    }
    port = text.substr(colon + 1);
    // "host:" is refused, so after a success an empty port text can only mean that no port was
    // given.
    return !port.empty();
}

bool IsNumericAddress(const std::string& address) {
    unsigned char buffer[16];
    // inet_pton takes numeric text only and looks no name up. Just its verdict is used; 16 bytes
    // hold the larger, IPv6, form.
    return inet_pton(AF_INET, address.c_str(), buffer) == 1 || inet_pton(AF_INET6, address.c_str(), buffer) == 1;
}

std::optional<HostOverride> ParseTarget(std::string_view text) {
    HostOverride target;
    if (text == "unresolvable") {
        target.unresolvable = true;
        return target;
    }
    std::size_t start = 0;
    // The bound is inclusive so that the empty piece after a trailing comma is still parsed and
    // refuses the target, as an empty target is refused. After the last piece start is size + 1,
    // which ends the loop.
    while (start <= text.size()) {
        const auto comma = std::min(text.find(',', start), text.size());
        std::string_view host, portText;
        if (!SplitHostPort(text.substr(start, comma - start), host, portText)) return std::nullopt;
        const auto port = ParsePort(portText);
        const std::string address(host);
        if (!port || !IsNumericAddress(address)) return std::nullopt;
        if (!target.addresses.empty() && *port != target.port) return std::nullopt;
        target.addresses.push_back(address);
        target.port = *port;
        start = comma + 1;
    }
    return target;
}

std::optional<HostOverrideEntry> ParseEntry(std::string_view text) {
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view host, portText;
    if (!SplitHostPort(text.substr(0, equals), host, portText) || host.empty()) return std::nullopt;
    HostOverrideEntry entry;
    entry.host = AnsiLowerCase(host);
    if (!portText.empty()) {
        entry.port = ParsePort(portText);
        if (!entry.port) return std::nullopt;
    }
    auto target = ParseTarget(text.substr(equals + 1));
    if (!target) return std::nullopt;
    entry.target = std::move(*target);
    return entry;
}

// How closely an entry names the connection; 0 when it does not apply.
int Specificity(const HostOverrideEntry& entry, std::string_view host, std::uint16_t port) {
    // A named host outweighs a named port: for api:443 the pattern "api" scores 3 and beats
    // "*:443" with 2, while "api:443" scores 4. A different port rules an entry out whatever its
    // host.
    if (entry.port && *entry.port != port) return 0;
    if (entry.host == "*") return entry.port ? 2 : 1;
    if (!SameText(entry.host, host)) return 0;
    return entry.port ? 4 : 3;
}

}  // namespace

std::vector<HostOverrideEntry> ParseHostOverrides(std::string_view text, bool lineComments) {
    std::vector<HostOverrideEntry> entries;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        const auto lineEnd = std::min(text.find('\n', lineStart), text.size());
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        const auto first = line.find_first_not_of(" \t\r");
        // Only a "#" that comes first on its line, after any blanks, starts a comment; further on
        // it is part of a token.
        if (lineComments && first != std::string_view::npos && line[first] == '#') continue;
        std::size_t start = 0;
        while (start < line.size()) {
            start = line.find_first_not_of("; \t\r", start);
            if (start == std::string_view::npos) break;
            // A comma does not end a token, so a list of addresses stays together. Blanks around
            // "=" do: "a = b" becomes three tokens, and each is skipped.
            const auto end = std::min(line.find_first_of("; \t\r", start), line.size());
            const std::string_view token = line.substr(start, end - start);
            if (auto entry = ParseEntry(token)) {
                entries.push_back(std::move(*entry));
            } else {
                DebugTrace("Host override skipped: " + std::string(token));
            }
            start = end;
        }
    }
    return entries;
}

std::optional<HostOverride> MatchHostOverride(const std::vector<HostOverrideEntry>& entries, std::string_view host,
                                              std::uint16_t port) {
    // Entries keep their hosts without brackets, so "[::1]" must become "::1" before it can
    // compare equal.
    host = WithoutBrackets(host);
    const HostOverrideEntry* best = nullptr;
    int bestSpecificity = 0;
    for (const auto& entry : entries) {
        const int specificity = Specificity(entry, host, port);
        // Strictly greater, so the first of equals stays; starting from 0 also leaves out entries
        // that do not apply.
        if (specificity > bestSpecificity) {
            best = &entry;
            bestSpecificity = specificity;
        }
    }
    if (!best) return std::nullopt;
    return best->target;
}

std::optional<HostOverride> FindHostOverride(std::string_view host, std::uint16_t port) {
    std::vector<HostOverrideEntry> entries;
    if (const char* table = std::getenv(kHostOverridesVariable)) entries = ParseHostOverrides(table, false);
    if (const char* file = std::getenv(kHostOverridesFileVariable); file && *file) {
        // A file without readable content counts as an empty table, so the variable's entries
        // still apply.
        auto more = ParseHostOverrides(ReadFileContent(file).value_or(std::string()), true);
        // The file's entries go behind the variable's, which therefore win when both are equally
        // specific.
        entries.insert(entries.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return MatchHostOverride(entries, host, port);
}

}  // namespace platform
