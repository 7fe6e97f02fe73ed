/*
 * Turns the tree below an element into plain text: hidden elements are left out, white space is
 * collapsed outside preformatted elements, blocks are parted by CRLF breaks and table cells by
 * tabs. InnerText walks the nodes with two callbacks, one on entering and one on leaving, which
 * both feed a TextBuilder. The builder keeps breaks and spaces as debts until text arrives, so the
 * callbacks may ask for them without looking at their neighbours. The count of open preformatted
 * elements is shared by both callbacks and must rise and fall in pairs.
 */
#include "platform/html/GumboInnerText.h"

#include <algorithm>
#include <string_view>

#include "platform/html/GumboNodes.h"

namespace platform::gumbo {
namespace {

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool IsHidden(const GumboNode& node) {
    return IsHtmlTagOf(node, {GUMBO_TAG_HEAD, GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_TEMPLATE, GUMBO_TAG_TITLE,
                              GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES}) ||
           node.type == GUMBO_NODE_TEMPLATE;
}

bool IsPreformatted(const GumboNode& node) {
    return IsHtmlTagOf(node,
                       {GUMBO_TAG_PRE, GUMBO_TAG_TEXTAREA, GUMBO_TAG_LISTING, GUMBO_TAG_PLAINTEXT, GUMBO_TAG_XMP});
}

// How many line breaks an element needs before and after it.
int LineBreaksAround(const GumboNode& node) {
    // Two breaks leave an empty line between a paragraph and its neighbour.
    if (IsHtmlTag(node, GUMBO_TAG_P)) return 2;
    return IsHtmlTagOf(node,
                       {
                           GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE,  GUMBO_TAG_ASIDE,      GUMBO_TAG_BLOCKQUOTE,
                           GUMBO_TAG_BODY,    GUMBO_TAG_CAPTION,  GUMBO_TAG_CENTER,     GUMBO_TAG_DD,
                           GUMBO_TAG_DETAILS, GUMBO_TAG_DIR,      GUMBO_TAG_DIV,        GUMBO_TAG_DL,
                           GUMBO_TAG_DT,      GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,
                           GUMBO_TAG_FOOTER,  GUMBO_TAG_FORM,     GUMBO_TAG_H1,         GUMBO_TAG_H2,
                           GUMBO_TAG_H3,      GUMBO_TAG_H4,       GUMBO_TAG_H5,         GUMBO_TAG_H6,
                           GUMBO_TAG_HEADER,  GUMBO_TAG_HGROUP,   GUMBO_TAG_HR,         GUMBO_TAG_HTML,
                           GUMBO_TAG_LEGEND,  GUMBO_TAG_LI,       GUMBO_TAG_LISTING,    GUMBO_TAG_MAIN,
                           GUMBO_TAG_MENU,    GUMBO_TAG_NAV,      GUMBO_TAG_OL,         GUMBO_TAG_PLAINTEXT,
                           GUMBO_TAG_PRE,     GUMBO_TAG_SECTION,  GUMBO_TAG_SUMMARY,    GUMBO_TAG_TABLE,
                           GUMBO_TAG_TR,      GUMBO_TAG_UL,       GUMBO_TAG_XMP,
                       })
               ? 1
               : 0;
}

// A cell that follows another cell of its row.
bool IsLaterCell(const GumboNode& node) {
    if (!IsHtmlTagOf(node, {GUMBO_TAG_TD, GUMBO_TAG_TH}) || node.parent == nullptr) return false;
    const GumboVector* siblings = ChildrenOf(*node.parent);
    // Looks backwards from the sibling just before: for index 3 it tries 2, 1 and 0. Text between
    // the cells is passed over.
    for (unsigned int i = node.index_within_parent; siblings != nullptr && i-- > 0;) {
        if (IsHtmlTagOf(*static_cast<const GumboNode*>(siblings->data[i]), {GUMBO_TAG_TD, GUMBO_TAG_TH})) return true;
    }
    return false;
}

// Line breaks asked for by blocks are owed until text follows, so that adjacent blocks share
// them and none stand at the start or the end.
class TextBuilder {
public:
    // The larger demand wins instead of the sum: a paragraph (2) followed by a div (1) gives two
    // breaks, not three.
    void RequireLineBreaks(int count) { owedBreaks_ = std::max(owedBreaks_, count); }

    void CollapsedText(std::string_view text) {
        std::size_t i = 0;
        while (i < text.size()) {
            if (IsHtmlSpace(text[i])) {
                // The debt outlives this call, so "a " and "b" from separate text nodes become "a
                // b", while "a" and "b" become "ab".
                owedSpace_ = true;
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < text.size() && !IsHtmlSpace(text[end])) ++end;
            Write(text.substr(i, end - i));
            i = end;
        }
    }

    void PreformattedText(std::string_view text) {
        std::string lines;
        for (const char c : text) {
            // Gives line ends the same CRLF form as the breaks between blocks. Spaces pass
            // unchanged and count as text, so they too settle owed breaks.
            if (c == '\n') lines += '\r';
            lines += c;
        }
        Write(lines);
    }

    // Breaks and tabs that the markup writes itself stay, also at the start.
    void Literal(std::string_view text) {
        PayOwedBreaks();
        // A space before a written break or tab is dropped: "a <br>b" reads "a", a break, then
        // "b".
        owedSpace_ = false;
        out_ += text;
    }

    // Breaks and spaces still owed are never written, which keeps the end of the text bare. The
    // builder is spent afterwards.
    std::string Take() { return std::move(out_); }

private:
    void PayOwedBreaks() {
        // With no text yet the debt is cancelled, not postponed, so the first block starts at the
        // top.
        if (!out_.empty()) {
            for (int i = 0; i < owedBreaks_; ++i) out_ += "\r\n";
        }
        owedBreaks_ = 0;
    }

    void Write(std::string_view text) {
        // Empty text must not settle any debt, or breaks could end up at the end.
        if (text.empty()) return;
        // Owed breaks replace an owed space, and no space is written at the start of a line or
        // after a tab.
        if (owedBreaks_ > 0) {
            PayOwedBreaks();
        } else if (owedSpace_ && !out_.empty() && out_.back() != '\n' && out_.back() != '\t') {
            out_ += ' ';
        }
        owedSpace_ = false;
        out_ += text;
    }

    std::string out_;
    int owedBreaks_ = 0;
    bool owedSpace_ = false;
};

}  // namespace

std::string InnerText(const GumboNode& element) {
    TextBuilder text;
    // An element that is never shown reads as its text.
    int preformatted = IsPreformatted(element) || IsHidden(element) ? 1 : 0;
    WalkBelow(
        element,
        [&](const GumboNode& node) {
            switch (node.type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                if (preformatted > 0) {
                    text.PreformattedText(node.v.text.text);
                } else {
                    text.CollapsedText(node.v.text.text);
                }
                return false;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE:
                if (IsHidden(node)) return false;
                if (IsHtmlTag(node, GUMBO_TAG_BR)) {
                    // Written at once instead of owed, so that two in a row give two breaks rather
                    // than merging into one.
                    text.Literal("\r\n");
                    return false;
                }
                // Depends on the cell's place, not its content, so an empty cell still keeps later
                // ones in their columns.
                if (IsLaterCell(node)) text.Literal("\t");
                text.RequireLineBreaks(LineBreaksAround(node));
                if (IsPreformatted(node)) ++preformatted;
                return true;
            default: return false;
            }
        },
        [&](const GumboNode& node) {
            // Skips the same nodes that the entering callback turned away, so that each decrement
            // below has its increment.
            if (!IsElement(node) || IsHidden(node) || IsHtmlTag(node, GUMBO_TAG_BR)) return;
            text.RequireLineBreaks(LineBreaksAround(node));
            if (IsPreformatted(node)) --preformatted;
        });
    return text.Take();
}

}  // namespace platform::gumbo
