#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/RegistryTree.h"

// The text form of the settings store: readable, and able to carry any key name, value name or
// text (line breaks, "[", "=", quotes, leading blanks, non-ASCII bytes) without changing it.
//
//   ; comment
//   [Software\HERON Devices\orbitClip3\Dirs]
//   "Download"="/home/user/Documents/orbitClip3/Download/"
//   "AutoStartTask"=dword:00000001
//   "Placement"=hex:2c,00,00,00
//
// In key lines "%" and control bytes are written as %HH. Names and texts are quoted; in them "\",
// the quote, control bytes and DEL are escaped as \\ \" \n \r \t or \xHH.
namespace platform::registry {

std::string FormatRegistryText(const Key& root);

struct ParsedRegistry {
    Key root;
    // The first line that could not be read (1-based); such lines are skipped. A key line more
    // than 512 names deep is one of them.
    std::optional<int> firstDamagedLine;
};

ParsedRegistry ParseRegistryText(std::string_view text);

}  // namespace platform::registry
