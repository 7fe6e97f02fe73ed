/*
 * Reads gumbo's node union by node type, and names an element from its tag number where gumbo
 * knows the tag, otherwise from the page's own source text.
 */
#include "platform/html/GumboNodes.h"

#include "platform/vcl/SysUtils.h"

namespace platform::gumbo {

const GumboVector* ChildrenOf(const GumboNode& node) {
    switch (node.type) {
    case GUMBO_NODE_DOCUMENT: return &node.v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: return &node.v.element.children;
    default: return nullptr;
    }
}

bool IsElement(const GumboNode& node) { return node.type == GUMBO_NODE_ELEMENT || node.type == GUMBO_NODE_TEMPLATE; }

std::string ElementName(const GumboNode& element) {
    const GumboElement& e = element.v.element;
    GumboStringPiece original = e.original_tag;
    // Trims the copied piece from the raw tag to its bare name; the node's own piece stays as it
    // was.
    gumbo_tag_from_original_text(&original);
    if (e.tag_namespace == GUMBO_NAMESPACE_SVG && original.data != nullptr) {
        if (const char* svg = gumbo_normalize_svg_tagname(&original)) return svg;
    }
    if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
    return AnsiLowerCase(std::string_view(original.data != nullptr ? original.data : "", original.length));
}

}  // namespace platform::gumbo
