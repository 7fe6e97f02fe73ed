#pragma once

#include <gumbo.h>

#include <optional>

#include "platform/html/HtmlTreeFormat.h"

namespace platform::htmltree {

// Writes the parsed tree to `descriptor` (platform/html/HtmlTreeFormat.h) as it walks it, after the
// magic, which the reader writes before it reads the page; nullopt once the whole tree is written.
// Elements that nest deeper than kMaxHtmlNesting go beside the element at that level, as browsers
// put them, in document order with the text around them. A tree over the format's bounds (or an
// answer that cannot be written) stops the writing part way with TooLarge.
std::optional<ReaderExit> WriteHtmlTree(const GumboOutput& output, int descriptor);

}  // namespace platform::htmltree
