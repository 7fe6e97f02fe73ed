#pragma once

#include <cstdint>
#include <string>

#include "recorder/buffer/ByteBuffer.h"
#include "recorder/inet/InetError.h"

// Whole-URL downloads of the recorder and the lumicast library, over the platform's HTTP layer:
// the program's one user agent, the user's shared cookie store, redirects followed. The status is
// not looked at: an error page's body is returned like any other.
//
// Both raise EInetError: "Could not open URL." when the request cannot be made, and the text of
// GetLastResponseText (usually empty) when reading the body fails.

// The body, replacing what `body` held. Once the request is open `body` is emptied, also when
// reading the body fails; when the request cannot be made it keeps what it held.
void ReadUrl(std::string& body, const std::string& url);

// The same into a byte buffer, whose cursor then stands after the body's last byte.
void ReadUrl(ByteBuffer& body, const std::string& url);

// The error text of the last transfer, empty when there is none; `error` gets its number, 0 when
// there is none.
std::wstring GetLastResponseText(std::uint32_t& error);
