/*
 * Turns the content of one element of a decoded tree back into markup in a single pass. InnerHtml
 * appends to one string from the two callbacks it gives Tree::WalkBelow: the first writes start
 * tags and text and answers whether to go down, the second writes end tags. Void elements and raw
 * text parents are recognised by tag, and only in the HTML namespace.
 */
#include "platform/html/HtmlSerializer.h"

#include <string_view>

namespace platform::htmltree {
namespace {

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

bool IsVoid(const Node& node) {
    return IsHtmlTagOf(
        node, {GUMBO_TAG_AREA, GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR, GUMBO_TAG_COL,
               GUMBO_TAG_EMBED, GUMBO_TAG_FRAME, GUMBO_TAG_HR, GUMBO_TAG_IMG, GUMBO_TAG_INPUT, GUMBO_TAG_KEYGEN,
               GUMBO_TAG_LINK, GUMBO_TAG_META, GUMBO_TAG_PARAM, GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK, GUMBO_TAG_WBR});
}

// Asked of a text's parent. HTML parsers decode no character references in these elements, so an
// escaped "<" in a script would read back as four characters.
bool HoldsRawText(const Node& parent) {
    return IsHtmlTagOf(parent, {GUMBO_TAG_STYLE, GUMBO_TAG_SCRIPT, GUMBO_TAG_XMP, GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED,
                                GUMBO_TAG_NOFRAMES, GUMBO_TAG_PLAINTEXT});
}

// Works on bytes: UTF-8 sequences other than the no-break space pass through unchanged. Double
// quotes are escaped only in attributes, angle brackets only in text.
void AppendEscaped(std::string& out, std::string_view text, bool inAttribute) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&') {
            out += "&amp;";
        } else if (text.substr(i, kNoBreakSpace.size()) == kNoBreakSpace) {
            out += "&nbsp;";
            // Skips the second byte of the pair, which would otherwise follow the entity as a
            // stray byte.
            ++i;
        } else if (inAttribute && c == '"') {
            out += "&quot;";
        } else if (!inAttribute && c == '<') {
            out += "&lt;";
        } else if (!inAttribute && c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
}

void AppendAttributeName(std::string& out, const Attribute& attribute) {
    switch (attribute.space) {
    case AttributeNamespace::XLink: out += "xlink:"; break;
    case AttributeNamespace::Xml: out += "xml:"; break;
    case AttributeNamespace::XmlNs:
        // The name xmlns stands alone, while xlink in this namespace becomes xmlns:xlink.
        if (attribute.name != "xmlns") out += "xmlns:";
        break;
    case AttributeNamespace::None: break;
    }
    out += attribute.name;
}

void AppendStartTag(std::string& out, const Tree& tree, const Node& element) {
    out += '<';
    out += element.text;
    for (const Attribute& attribute : tree.AttributesOf(element)) {
        out += ' ';
        AppendAttributeName(out, attribute);
        out += "=\"";
        AppendEscaped(out, attribute.value, true);
        out += '"';
    }
    out += '>';
}

}  // namespace

std::string InnerHtml(const Tree& tree, std::uint32_t element) {
    std::string out;
    tree.WalkBelow(
        element,
        [&](const Node& node) {
            switch (node.kind) {
            case NodeKind::Element:
            case NodeKind::Template: AppendStartTag(out, tree, node); return !IsVoid(node);
            case NodeKind::Text:
            case NodeKind::Whitespace:
                // The parent comes from the node, not from the walk, so this also holds when the
                // script or style is `element` itself.
                if (HoldsRawText(tree.At(node.parent))) {
                    out += node.text;
                } else {
                    AppendEscaped(out, node.text, false);
                }
                return false;
            case NodeKind::CData:
                out += "<![CDATA[";
                out += node.text;
                out += "]]>";
                return false;
            case NodeKind::Comment:
                out += "<!--";
                out += node.text;
                out += "-->";
                return false;
            default: return false;
            }
        },
        [&](const Node& node) {
            // WalkBelow also calls this for nodes it did not enter, so text, comments and void
            // elements arrive here too.
            if (!IsElement(node) || IsVoid(node)) return;
            out += "</";
            out += node.text;
            out += '>';
        });
    return out;
}

}  // namespace platform::htmltree
