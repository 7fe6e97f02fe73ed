#pragma once

#include <optional>
#include <string>
#include <vector>

// Sets the host-override table of the environment (ORBITCLIP3_HOST_OVERRIDES, see
// platform/net/HostOverrides.h) to `entries` for the scope, for this process and the programs it
// starts, and restores what was there before. Every host the entries leave out is unresolvable
// ("*=unresolvable" comes last), so a test never asks a name server.
class HostOverrideScope {
public:
    explicit HostOverrideScope(const std::vector<std::string>& entries);
    ~HostOverrideScope();
    HostOverrideScope(const HostOverrideScope&) = delete;
    HostOverrideScope& operator=(const HostOverrideScope&) = delete;

private:
    std::optional<std::string> previous_;
};
