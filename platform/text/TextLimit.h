#pragma once

#include <cstddef>
#include <string>

// Texts that keep the lengths of the fixed buffers they were designed around (log and trace
// lines, the notification area's texts). A longer text is cut, always between two characters.
namespace platform {

// At most `maxBytes` bytes of UTF-8, never inside a sequence (bytes that are no sequence are
// cut where the limit falls).
void CutUtf8(std::string& text, std::size_t maxBytes);

// At most `maxUnits` UTF-16 units, never between the two units of one character.
void CutUtf16(std::wstring& text, std::size_t maxUnits);

}  // namespace platform
