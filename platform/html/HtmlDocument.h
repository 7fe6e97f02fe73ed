#pragma once

#include <cstddef>
#include <string_view>

#include "platform/html/HtmlInterfaces.h"

namespace platform {

// The deepest tree a page may build: the levels a browser keeps (the html and body elements
// count).
inline constexpr std::size_t kMaxHtmlNesting = 512;

// Parses page text as a browser would, into a document that nothing changes afterwards. The text
// is UTF-8 whatever the page declares (invalid bytes read as U+FFFD). No script runs and nothing
// is fetched. The parse runs in a child program (HtmlReader) with bounds on its time and memory;
// a page it cannot read within them, or whose tree nests deeper than kMaxHtmlNesting or is too
// large (platform/html/HtmlTreeFormat.h), is unreadable: the answer is then empty.
TComInterface<IHTMLDocument2> ParseHtml(std::string_view utf8);

// Kills every parse under way and makes every later one answer empty; for the program's end, so
// that no thread waits for a parse then.
void StopHtmlParsing();

}  // namespace platform
