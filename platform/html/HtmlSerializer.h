#pragma once

#include <cstdint>
#include <string>

#include "platform/html/HtmlTree.h"

namespace platform::htmltree {

// The markup of the element's content in UTF-8, written again from the tree as HTML serialises a
// fragment: attribute values in double quotes, "&", "<", ">" and no-break spaces escaped in text,
// the raw text of scripts and styles unchanged, no end tags for void elements.
std::string InnerHtml(const Tree& tree, std::uint32_t element);

}  // namespace platform::htmltree
