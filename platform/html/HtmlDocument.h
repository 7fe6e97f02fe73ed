#pragma once

#include <string_view>

#include "platform/html/HtmlInterfaces.h"

namespace platform {

// Parses page text as a browser would, into a document that nothing changes afterwards. The text
// is UTF-8 whatever the page declares (invalid bytes read as U+FFFD). No script runs and nothing
// is fetched. A page that could nest deeper than kMaxHtmlNesting (HtmlNesting.h) is unreadable:
// the answer is then empty.
TComInterface<IHTMLDocument2> ParseHtml(std::string_view utf8);

}  // namespace platform
