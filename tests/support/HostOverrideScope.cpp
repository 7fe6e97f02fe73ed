/*
 * Swaps the host-override variable for a table joined from the entries and puts the old state back
 * at the end. Entries `a` and `b` give `a;b;*=unresolvable`.
 */
#include "tests/support/HostOverrideScope.h"

#include <cstdlib>

#include "platform/net/HostOverrides.h"

HostOverrideScope::HostOverrideScope(const std::vector<std::string>& entries) {
    if (const char* value = std::getenv(platform::kHostOverridesVariable)) previous_ = value;
    std::string table;
    for (const auto& entry : entries) table += entry + ";";
    table += "*=unresolvable";
    setenv(platform::kHostOverridesVariable, table.c_str(), 1);
}

HostOverrideScope::~HostOverrideScope() {
    // A variable that was unset before is removed again, not left behind empty.
    if (previous_) {
        setenv(platform::kHostOverridesVariable, previous_->c_str(), 1);
    } else {
        unsetenv(platform::kHostOverridesVariable);
    }
}
