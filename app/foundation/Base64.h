#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The base64 coder of the protected account fields: the standard alphabet with "=" as fill, no
// line breaks. Decoding has rules of its own: "=" counts as six zero bits wherever it stands and
// does not end the text, a short last group is completed with "=", and a group gives one byte
// fewer than it has significant characters.

// 0 to 63 for a character of the alphabet, -1 for "=", -2 for anything else.
int Base64CharValue(char c);

// Replaces `output` with the base64 text of the bytes.
void Base64Encode(std::string& output, const unsigned char* input, std::size_t size);

// Appends the decoded bytes to `output`; false at the first character outside the alphabet,
// with the bytes of the groups before it kept.
bool Base64Decode(const std::string& input, std::vector<unsigned char>& output);
