#pragma once

#include <string>

#include "platform/text/AnsiString.h"
#include "platform/vcl/WideString.h"

// URL text and the moves between the program's text kinds. None keeps state or raises: input
// they cannot use gives an empty or unchanged result.

// Percent-decodes; "+" stays "+", a "%" without two hex digits stays, "%00" is dropped, and the
// result ends at its first zero byte.
std::string UrlDecode(const std::string& text);
AnsiString UrlDecode(AnsiString text);

// Form-encodes `text` and appends it to `out`: a space becomes "+", letters, digits and
// $-_.!*'(), stay, every other byte becomes "%XX".
void UrlEncode(const std::string& text, std::string& out);

// The undecoded value of the first key of the query (or whole URL) that equals `name` without
// regard to ASCII case; empty when none does.
std::string GetQueryValue(const std::string& text, const std::string& name);
AnsiString GetQueryValue(AnsiString text, AnsiString name);

AnsiString GetUserAgent();

// From the ANSI code page (UTF-8 here), up to the first zero byte.
std::wstring WidenString(const std::string& text);
// To the ANSI code page, up to the first zero character; what it cannot hold becomes "?".
AnsiString ToAnsiString(const std::wstring& text);
std::wstring ToStdWString(const WideString& text);
