#pragma once

#include <gumbo.h>

#include <string>

// Reading gumbo's tree. Pages can nest deeper than a thread's stack allows, so nothing that reads
// it recurses.
namespace platform::gumbo {

// The child nodes of an element, template or document; null for the other kinds of node.
const GumboVector* ChildrenOf(const GumboNode& node);

bool IsElement(const GumboNode& node);

// The element's name as a serialiser writes it: lower case, SVG's mixed-case names restored.
std::string ElementName(const GumboNode& element);

}  // namespace platform::gumbo
