/*
 * Builds HTML pages as strings for parser tests. HostileShapePage picks a shape and has Filled,
 * ManyAttributes or Nested grow it until the next piece would pass the byte count; fixed heads and
 * tails are kept whole even when they alone are longer. HostilePages puts such pages after two
 * short fixed ones, while LeftOpenItems sizes its page by a number of items.
 */
#include "tests/support/HostilePages.h"

#include <algorithm>

#include "platform/debug/SanitizedBuild.h"

namespace {

// `head`, then `piece` as often as fits in `bytes` together with `tail`.
std::string Filled(const std::string& head, const std::string& piece, const std::string& tail, std::size_t bytes) {
    std::string page = head;
    // The comparison keeps the unsigned subtraction from wrapping when head and tail exceed
    // `bytes`. With bytes 100, a 12-byte head and a 14-byte tail the room is 74, which takes six
    // 12-byte pieces.
    const std::size_t room = bytes > head.size() + tail.size() ? bytes - head.size() - tail.size() : 0;
    page.reserve(head.size() + room + tail.size());
    for (std::size_t used = 0; used + piece.size() <= room; used += piece.size()) page += piece;
    return page + tail;
}

std::string Repeated(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// `<b id=0><i id=1>…`: distinct, so that none of them is dropped as a repeat of another.
std::string FormattingElements(std::size_t count) {
    std::string open;
    for (std::size_t i = 0; i < count; ++i) open += (i % 2 ? "<i id=" : "<b id=") + std::to_string(i) + ">";
    return open;
}

std::string ManyAttributes(std::size_t bytes) {
    std::string page = "<html><body><div";
    const std::string tail = ">x</div></body></html>";
    for (std::size_t i = 0;; ++i) {
        // The number keeps the names distinct (a0, a1, a2), since an HTML parser drops a repeated
        // attribute. The tail is counted in before each one is added, so the closing tags still
        // fit.
        const std::string attribute = " a" + std::to_string(i) + "=1";
        if (page.size() + attribute.size() + tail.size() > bytes) break;
        page += attribute;
    }
    return page + tail;
}

std::string Nested(std::size_t bytes) {
    constexpr std::size_t kMillion = 1000000;
    const std::string head = "<html><body>", piece = "<i>", tail = "x";
    const std::size_t room = bytes > head.size() + tail.size() ? bytes - head.size() - tail.size() : 0;
    // A million 3-byte pieces with head and tail make 3,000,013 bytes, and a larger `bytes` adds
    // nothing. With 1000 bytes the room is 987, which gives 329 levels.
    return head + Repeated(piece, std::min(kMillion, room / piece.size())) + tail;
}

}  // namespace

HostilePage HostileShapePage(HostileShape shape, std::size_t bytes) {
    switch (shape) {
    case HostileShape::ReopenedFormatting:
        return {"reopened formatting elements", Filled("<html><body><div>" + FormattingElements(500) + "</div>",
                                                       "<div>x</div>", "</body></html>", bytes)};
    case HostileShape::ManyAttributes: return {"many attributes on one element", ManyAttributes(bytes)};
    case HostileShape::CdataInSvg:
        // Each piece holds a single `]`, never the `]]>` that would end the section, so the first
        // CDATA section runs to the end of the page.
        return {"CDATA in SVG", Filled("<html><body><svg><![CDATA[", "x]<![CDATA[", "", bytes)};
    case HostileShape::TemplateSoup:
        return {"template soup",
                Filled("<html><body>", "<template><table><template><tr><td><template><select>", "", bytes)};
    case HostileShape::UnclosedLinks:
        return {"600 unclosed links",
                Filled("<html><body>" + Repeated("<a href=\"#\">", 600), "<p>text", "</body></html>", bytes)};
    case HostileShape::MillionDeepNesting: return {"million-deep nesting", Nested(bytes)};
    }
    return {};
}

// A cap of 64 MiB becomes 1 MiB in a sanitized build.
std::size_t AtTheCap(std::size_t cap) { return kSanitizedBuild ? cap / 64 : cap; }

std::vector<HostilePage> HostilePages(std::initializer_list<HostileShape> shapes, std::size_t bytes) {
    std::vector<HostilePage> pages = {
        {"table soup", "<table><svg><td><foreignObject><select></table>"},
        {"caption soup", "<table><caption><svg><td><foreignObject><select></table>"},
    };
    for (const HostileShape shape : shapes) pages.push_back(HostileShapePage(shape, bytes));
    return pages;
}

const char* LeftOpenName(LeftOpen kind) {
    switch (kind) {
    case LeftOpen::Div: return "div";
    case LeftOpen::Span: return "span";
    case LeftOpen::Font: return "font";
    case LeftOpen::ListItem: return "li";
    case LeftOpen::TableCell: return "td";
    }
    return "";
}

std::string LeftOpenItems(LeftOpen kind, std::size_t items, const std::function<std::string(std::size_t)>& item) {
    std::string page;
    for (std::size_t i = 0; i < items; ++i) {
        switch (kind) {
        case LeftOpen::Div: page += "<!-- item " + std::to_string(i) + " --><div class=item>" + item(i); break;
        case LeftOpen::Span: page += "<span class=line>" + item(i) + "\n"; break;
        case LeftOpen::Font: page += "<font size=2>" + item(i) + "\n"; break;
        case LeftOpen::ListItem: page += "<ul><li>" + item(i); break;
        // The parser puts a tbody between table and tr, hence four levels an item: three items
        // nest twelve deep.
        case LeftOpen::TableCell: page += "<table><tr><td>" + item(i); break;
        }
    }
    return page;
}
