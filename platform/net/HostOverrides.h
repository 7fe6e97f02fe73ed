#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The host-override table: where a connection to a host name goes instead of where the name
// resolves. Every HTTP request and the recorder's resolver apply it; tests route the site hosts
// to loopback servers with it. It changes only the address a connection is made to, never what
// the program asks for (host name, port rules, certificate checks stay as they are).
//
// Entries come from the environment variable ORBITCLIP3_HOST_OVERRIDES (entries separated by ";"
// or white space) and then from the file named by ORBITCLIP3_HOST_OVERRIDES_FILE (one entry a
// line, "#" starts a comment line). Both are read at every look-up, so children see what their
// parent set. An entry reads
//
//     pattern=target
//
// pattern: "host" (any port), "host:port", "*" (any host) or "*:port"; an IPv6 literal host is
//          written in brackets. Host names compare without regard to ASCII case.
// target:  "unresolvable" (the name does not resolve), or one or more "address:port" separated
//          by ",", tried in order like the addresses of a name. The addresses are numeric (IPv6
//          in brackets) and all share one port.
//
// The most specific pattern wins ("host:port", then "host", then "*:port", then "*"); among
// equals the first. Entries that cannot be read are skipped and traced.
namespace platform {

inline constexpr const char* kHostOverridesVariable = "ORBITCLIP3_HOST_OVERRIDES";
inline constexpr const char* kHostOverridesFileVariable = "ORBITCLIP3_HOST_OVERRIDES_FILE";

struct HostOverride {
    bool unresolvable = false;
    std::vector<std::string> addresses;  // numeric, IPv6 without brackets
    std::uint16_t port = 0;
};

struct HostOverrideEntry {
    std::string host;  // lower case, without brackets; "*" for any host
    std::optional<std::uint16_t> port;
    HostOverride target;
};

// The entries of a table text; `lineComments` lets "#" start a comment line (the file form).
std::vector<HostOverrideEntry> ParseHostOverrides(std::string_view text, bool lineComments);

// The override for a connection to `host`:`port` in `entries`; nullopt when none applies.
std::optional<HostOverride> MatchHostOverride(const std::vector<HostOverrideEntry>& entries, std::string_view host,
                                              std::uint16_t port);

// The same against the table of the environment and the file. `host` may carry IPv6 brackets.
std::optional<HostOverride> FindHostOverride(std::string_view host, std::uint16_t port);

}  // namespace platform
