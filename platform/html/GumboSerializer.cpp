/*
 * Writes the content of a Gumbo parse tree back as HTML text. InnerHtml walks the nodes below an
 * element: on entry it appends the start tag or the text, on leaving the end tag, all into one
 * string. The helpers decide which elements consist of a start tag alone, which text stays
 * unescaped, and how names and values are spelled.
 */
#include "platform/html/GumboSerializer.h"

#include <string_view>

#include "platform/html/GumboNodes.h"

namespace platform::gumbo {
namespace {

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

// Elements that are written as a start tag alone. InnerHtml asks this both on entry and on
// leaving, and the two answers must agree or tags would go unpaired.
bool IsVoid(const GumboNode& node) {
    return IsHtmlTagOf(
        node, {GUMBO_TAG_AREA, GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR, GUMBO_TAG_COL,
               GUMBO_TAG_EMBED, GUMBO_TAG_FRAME, GUMBO_TAG_HR, GUMBO_TAG_IMG, GUMBO_TAG_INPUT, GUMBO_TAG_KEYGEN,
               GUMBO_TAG_LINK, GUMBO_TAG_META, GUMBO_TAG_PARAM, GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK, GUMBO_TAG_WBR});
}

// HTML parsers do not decode references inside these elements, so escaping their text would change
// it: a script's 1 < 2 would come back as 1 &lt; 2. The null check covers a text node without a
// parent.
bool HoldsRawText(const GumboNode* parent) {
    return parent != nullptr &&
           IsHtmlTagOf(*parent, {GUMBO_TAG_STYLE, GUMBO_TAG_SCRIPT, GUMBO_TAG_XMP, GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED,
                                 GUMBO_TAG_NOFRAMES, GUMBO_TAG_PLAINTEXT});
}

// Angle brackets are escaped only in text and double quotes only in attribute values. Thus x<"y"
// gives x&lt;"y" as text and x<&quot;y&quot; as an attribute value.
void AppendEscaped(std::string& out, std::string_view text, bool inAttribute) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&') {
            out += "&amp;";
        } else if (text.substr(i, kNoBreakSpace.size()) == kNoBreakSpace) {
            out += "&nbsp;";
            // The no-break space takes two bytes in UTF-8; this steps over the second, which would
            // otherwise be copied as a stray byte.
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

std::string AttributeName(const GumboAttribute& attribute) {
    switch (attribute.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK: return std::string("xlink:") + attribute.name;
    case GUMBO_ATTR_NAMESPACE_XML: return std::string("xml:") + attribute.name;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
        // The default namespace declaration is plain xmlns; other declarations take the form
        // xmlns:name. The view makes this a comparison of characters, not of pointers.
        return std::string_view(attribute.name) == "xmlns" ? "xmlns" : std::string("xmlns:") + attribute.name;
    default: return attribute.name;
    }
}

void AppendStartTag(std::string& out, const GumboNode& element) {
    out += '<';
    out += ElementName(element);
    const GumboVector& attributes = element.v.element.attributes;
    for (unsigned int i = 0; i < attributes.length; ++i) {
        const auto& attribute = *static_cast<const GumboAttribute*>(attributes.data[i]);
        out += ' ';
        out += AttributeName(attribute);
        // The quotes are written for an empty value too, which gives name="".
        out += "=\"";
        AppendEscaped(out, attribute.value, true);
        out += '"';
    }
    out += '>';
}

}  // namespace

std::string InnerHtml(const GumboNode& element) {
    std::string out;
    WalkBelow(
        element,
        [&](const GumboNode& node) {
            switch (node.type) {
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: AppendStartTag(out, node); return !IsVoid(node);
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
                if (HoldsRawText(node.parent)) {
                    out += node.v.text.text;
                } else {
                    AppendEscaped(out, node.v.text.text, false);
                }
                return false;
            case GUMBO_NODE_CDATA:
                out += "<![CDATA[";
                out += node.v.text.text;
                out += "]]>";
                return false;
            case GUMBO_NODE_COMMENT:
                out += "<!--";
                out += node.v.text.text;
                out += "-->";
                return false;
            default: return false;
            }
        },
        [&](const GumboNode& node) {
            if (!IsElement(node) || IsVoid(node)) return;
            out += "</";
            out += ElementName(node);
            out += '>';
        });
    return out;
}

}  // namespace platform::gumbo
