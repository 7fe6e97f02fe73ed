#pragma once

#include <cstddef>
#include <string>

#include "common/ValidFileName.h"

namespace rtmp {

// The longest title, in UTF-8 bytes, that still leaves room for the longest "(n).flv" within
// the 255 bytes a file name may have.
inline constexpr std::size_t kMaxFileTitleBytes = kMaxFileNameBytes - kNumberedNameRoom - (sizeof(".flv") - 1);

// A broadcast's title made into the base of a recording's file name: the characters that
// MakeValidFileNameW replaces, and a CR left alone (the report line could not give it back), a
// "_" for an empty title, cut between two characters to kMaxFileTitleBytes.
std::wstring MakeFileTitle(const std::wstring& title);

}  // namespace rtmp
