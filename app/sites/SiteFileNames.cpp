/*
 * Both functions cut a name at the one index that ExtensionStart finds.
 */
#include "app/sites/SiteFileNames.h"

namespace {

// Where the extension starts, or npos.
std::size_t ExtensionStart(const std::string& name) {
    // The last of the three characters decides: "a.b\c" stops at the backslash, so it has no
    // extension.
    const std::size_t last = name.find_last_of(".\\:");
    return last != std::string::npos && name[last] == '.' ? last : std::string::npos;
}

}  // namespace

std::string SiteFileExt(const std::string& name) {
    const std::size_t start = ExtensionStart(name);
    return start == std::string::npos ? std::string() : name.substr(start);
}

std::string SiteChangeFileExt(const std::string& name, const std::string& extension) {
    // For npos, substr keeps the whole name.
    return name.substr(0, ExtensionStart(name)) + extension;
}
