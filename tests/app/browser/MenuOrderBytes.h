#pragma once

#include <cstdint>
#include <string>

// Explorer's "MenuOrder" streams built byte by byte, in the layout of Windows 6.x.

// One entry placing `name` at `order`: its size, the order value, a shell identifier whose
// extension block (at offset 14 of the identifier) holds the long name 38 bytes in, NUL-terminated,
// then the block's offset and 6 more bytes.
std::string MenuOrderEntry(const std::wstring& name, std::int32_t order);

// The header (8, `second`, the length of the data, 1, `count`) followed by `entries`.
std::string MenuOrderStream(std::uint32_t count, const std::string& entries, std::uint32_t second = 2);

// An entry whose name runs to the end of the stream without its terminator: the
// offset of its extension block lies inside the identifier, in front of the name.
std::string UnterminatedMenuOrderEntry(const std::wstring& name);
