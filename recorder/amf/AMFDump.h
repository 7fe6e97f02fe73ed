#pragma once

#include <string>

#include "recorder/amf/AMFValue.h"

namespace flash {

// The text form of a value that the protocol logs print, e.g. "(string) \"abc\"", "(double)
// 1.5e+06", or "(object)" with its members between braces on lines of their own, indented with
// one TAB per level. The text does not end with a line feed.
std::string DumpAMFValue(const AMFValue& value);

}  // namespace flash
