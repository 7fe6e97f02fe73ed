#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One item that Explorer's "MenuOrder" stream of a favourites folder places.
struct TMenuOrderEntry {
    std::wstring Name;  // the item's file name, as Explorer keeps it
    std::int32_t Order = 0;
};

// Reads an "Order" value (little-endian): a 20-byte header whose words at 0, 4 and 12 hold 8, 2 and
// 1 and whose word at 16 counts the entries; from offset 20 the entries, each starting with its
// size S, then its order value, then the item's shell identifier, whose extension block lies at
// the 16-bit offset kept at S − 8, counted from the entry's offset 8; the long name, NUL-terminated
// UTF-16, lies 38 bytes into that block. Nothing for another header, an entry size below 10, any
// read past the bytes, or a name whose terminator does not end before the last byte.
std::optional<std::vector<TMenuOrderEntry>> ParseMenuOrder(std::span<const std::uint8_t> bytes);
