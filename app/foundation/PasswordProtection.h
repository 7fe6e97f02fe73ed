#pragma once

#include <string>

#include "platform/text/AnsiString.h"

// The stored form of account names and passwords: a 4-byte little-endian length, the text and
// zero bytes up to a multiple of 8, enciphered with CBlowFish under the build's account key and
// initial block, then base64. An empty text is stored as an empty text.
std::string EncryptPassword(const std::string& plainText);
// Anything that is no protected text of this build (bad characters, a wrong key, a length beyond
// the data) gives an empty text; nothing is raised.
std::string DecryptPassword(const std::string& protectedText);

// The same, for the text up to its first NUL.
AnsiString EncryptPassword(const AnsiString& plainText);
AnsiString DecryptPassword(const AnsiString& protectedText);
