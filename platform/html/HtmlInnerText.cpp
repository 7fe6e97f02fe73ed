/*
 * Renders the content of an element as plain text, judging by tag names and not by style sheets.
 * InnerText walks the tree and passes text, line breaks and tabs to a TextBuilder, while
 * LaterCells finds where a tab belongs. The builder holds back collapsed spaces and block breaks
 * as debts and settles them when more output arrives, so the requests of neighbouring blocks and
 * the white space of separate nodes merge. The depth of preformatted elements decides whether text
 * is collapsed or kept.
 */
#include "platform/html/HtmlInnerText.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace platform::htmltree {
namespace {

// The no-break space is not among these, so it is never collapsed.
bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Elements left out together with all they contain. Hiding by a style or an attribute is not
// considered.
bool IsHidden(const Node& node) {
    return IsHtmlTagOf(node, {GUMBO_TAG_HEAD, GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_TEMPLATE, GUMBO_TAG_TITLE,
                              GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES}) ||
           node.kind == NodeKind::Template;
}

// A textarea keeps its white space but gets no line breaks around it, since LineBreaksAround does
// not list it.
bool IsPreformatted(const Node& node) {
    return IsHtmlTagOf(node,
                       {GUMBO_TAG_PRE, GUMBO_TAG_TEXTAREA, GUMBO_TAG_LISTING, GUMBO_TAG_PLAINTEXT, GUMBO_TAG_XMP});
}

// How many line breaks an element needs before and after it.
int LineBreaksAround(const Node& node) {
    // The first break ends the line, the second leaves an empty one between paragraphs.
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

bool IsCell(const Node& node) { return IsHtmlTagOf(node, {GUMBO_TAG_TD, GUMBO_TAG_TH}); }

// Tells the cells that follow another cell of their row. The elements open in the walk that have
// shown a cell, innermost last: a cell's parent is the last of them when it showed one before.
class LaterCells {
public:
    // Also records the row, so it must be asked about each cell in document order. In a row of two
    // cells, the first finds no entry, adds the row and answers false; the second finds the row
    // last and answers true.
    bool IsLaterCell(const Node& node) {
        if (!IsCell(node)) return false;
        if (!rows_.empty() && rows_.back() == node.parent) return true;
        rows_.push_back(node.parent);
        return false;
    }
    // Takes a row off when the walk leaves it, so that after a nested table the outer row is last
    // again and its next cell still gets a tab.
    void Leave(std::uint32_t element) {
        if (!rows_.empty() && rows_.back() == element) rows_.pop_back();
    }

private:
    std::vector<std::uint32_t> rows_;
};

// Line breaks asked for by blocks are owed until text follows, so that adjacent blocks share
// them and none stand at the start or the end.
class TextBuilder {
public:
    // The larger request wins and requests do not add up: a div's 1 followed by a paragraph's 2
    // owes 2. Two paragraphs a and b thus give a, CR LF, CR LF, b.
    void RequireLineBreaks(int count) { owedBreaks_ = std::max(owedBreaks_, count); }

    void CollapsedText(std::string_view text) {
        std::size_t i = 0;
        while (i < text.size()) {
            if (IsHtmlSpace(text[i])) {
                // Remembered across calls, so white space that ends one node and starts the next
                // makes a single space.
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
            // A line feed becomes CR LF; other white space goes out as it is.
            if (c == '\n') lines += '\r';
            lines += c;
        }
        Write(lines);
    }

    // Breaks and tabs that the markup writes itself stay, also at the start.
    void Literal(std::string_view text) {
        PayOwedBreaks();
        // A space before a break or tab would only trail the text there, so it is dropped.
        owedSpace_ = false;
        out_ += text;
    }

    std::string Take() { return std::move(out_); }

private:
    void PayOwedBreaks() {
        // Nothing is written ahead of the first output, but the debt is still cleared.
        if (!out_.empty()) {
            for (int i = 0; i < owedBreaks_; ++i) out_ += "\r\n";
        }
        owedBreaks_ = 0;
    }

    void Write(std::string_view text) {
        if (text.empty()) return;
        // Owed breaks take the place of an owed space. The space is also dropped at the start and
        // after a line feed or tab, so a, space, BR, space, b gives a, CR LF, b.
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

std::string InnerText(const Tree& tree, std::uint32_t index) {
    const Node& element = tree.At(index);
    TextBuilder text;
    // An element that is never shown reads as its text.
    int preformatted = IsPreformatted(element) || IsHidden(element) ? 1 : 0;
    LaterCells cells;
    tree.WalkBelow(
        index,
        [&](const Node& node) {
            switch (node.kind) {
            case NodeKind::Text:
            case NodeKind::Whitespace:
            case NodeKind::CData:
                if (preformatted > 0) {
                    text.PreformattedText(node.text);
                } else {
                    text.CollapsedText(node.text);
                }
                return false;
            case NodeKind::Element:
            case NodeKind::Template:
                // Nothing below a hidden element is visited, and it asks for no breaks.
                if (IsHidden(node)) return false;
                if (IsHtmlTag(node, GUMBO_TAG_BR)) {
                    text.Literal("\r\n");
                    return false;
                }
                // The tab is written at once and not owed, so empty cells still hold their column.
                if (cells.IsLaterCell(node)) text.Literal("\t");
                text.RequireLineBreaks(LineBreaksAround(node));
                // A count and not a flag, because these elements can nest: leaving an inner one
                // brings 2 down to 1, and the text after it is still preformatted.
                if (IsPreformatted(node)) ++preformatted;
                return true;
            default: return false;
            }
        },
        [&](const Node& node) {
            // Passes over what was turned away on entry, so the count and the breaks change only
            // for elements whose content was walked.
            if (!IsElement(node) || IsHidden(node) || IsHtmlTag(node, GUMBO_TAG_BR)) return;
            cells.Leave(tree.IndexOf(node));
            text.RequireLineBreaks(LineBreaksAround(node));
            if (IsPreformatted(node)) --preformatted;
        });
    // Breaks and a space still owed at this point are dropped, so they never trail the text.
    return text.Take();
}

}  // namespace platform::htmltree
