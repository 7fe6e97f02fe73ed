#pragma once

#include <cstddef>
#include <string>

#include "recorder/amf/AMFValue.h"

namespace flash {

// The text form of a value that the protocol logs print, e.g. "(string) \"abc\"", "(double)
// 1.5e+06", or "(object)" with its members between braces on lines of their own, indented with
// one TAB per level. The text does not end with a line feed.
std::string DumpAMFValue(const AMFValue& value);

// Appends the text form of `value` to `out` until `out` holds `limit` bytes: the logs keep only
// so much of a line, and a server's value can be millions of lines long.
void AppendAMFDump(std::string& out, const AMFValue& value, std::size_t limit);

}  // namespace flash
