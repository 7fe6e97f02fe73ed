#pragma once

#include <string_view>

// File-name patterns with the Windows rules the program's patterns were written for:
//   "*"  any run of characters;
//   "?"  one character, or none at a "." or at the end of the name ("TEMP????" matches TEMP00);
//   "*" before a "." stops at the name's last dot, and a "." before "*", "?" or the end of the
//   pattern also matches the end of a name without one, so "*.*" and "*" match every name,
//   "base.*" matches "base" too, and "*." matches names without a dot.
// Letters compare exactly: Linux file names are case-sensitive.
namespace platform {

bool MatchesWildcard(std::wstring_view name, std::wstring_view pattern);

// Whether a name holds "*" or "?", so that a search treats it as a pattern.
bool HasWildcard(std::string_view name);

}  // namespace platform
