#pragma once

#include <string>
#include <string_view>

// The check line that ends a settings file as the store writes it: "; check " and 16 hex digits of
// a hash of everything before it. A file that a power cut caught before its bytes reached the disk
// (empty, cut short, zeros in place of a part) lacks it or fails it. To the text form it is a
// comment, so it reads like any file with or without it.
namespace platform::registry {

// `text` with its check line.
std::string SealRegistryText(std::string text);

// Whether `text` ends with the check line of what comes before it.
bool IsSealedRegistryText(std::string_view text);

}  // namespace platform::registry
