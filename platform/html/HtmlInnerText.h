#pragma once

#include <cstdint>
#include <string>

#include "platform/html/HtmlTree.h"

namespace platform::htmltree {

// The text a reader sees of the element's content, in UTF-8: runs of white space collapse to one
// space, preformatted text keeps its own, block elements stand on lines of their own (paragraphs
// with an empty line between), table cells are separated by a tab, lines end in CR LF, and what is
// never shown (head, scripts, styles, templates) is left out; such an element itself reads as its
// text.
std::string InnerText(const Tree& tree, std::uint32_t element);

}  // namespace platform::htmltree
