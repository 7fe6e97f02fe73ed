#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// Pages made to hurt an HTML parser: tree-builder soups that once ended it, and shapes that make
// it work or allocate by the square of their length or nest without end, each filled out to about
// a size (never more). A reader is to read each or refuse it as unreadable, and to stay alive and
// answering.
struct HostilePage {
    std::string name;
    std::string html;
};

enum class HostileShape {
    // Five hundred formatting elements, closed by the block around them and opened again before
    // each text that follows.
    ReopenedFormatting,
    ManyAttributes,     // on one element
    CdataInSvg,         // one CDATA section left open, full of brackets
    TemplateSoup,       // templates, tables and selects nested in each other, never closed
    UnclosedLinks,      // six hundred, then paragraphs
    MillionDeepNesting  // its own size, a little over 3 MB, where `bytes` allows; shallower otherwise
};

// The size to build a page at for a reader whose cap is `cap`: the cap itself, or a sixty-fourth of
// it under a sanitizer, whose allocator makes a page of many megabytes take minutes.
std::size_t AtTheCap(std::size_t cap);

// The size for the shapes that keep a reader at work until its CPU limit (many attributes, template
// soups, deep nesting): that limit grows with the page, and half a MiB takes it past its bound in
// two seconds.
inline constexpr std::size_t kWorkingShapeBytes = 512 * 1024;

// The most reading one page may add to the process at its peak, whatever the page.
constexpr std::size_t kMaxPageMemory = 512u * 1024 * 1024;

// One shape at about `bytes`.
HostilePage HostileShapePage(HostileShape shape, std::size_t bytes);

// The tree-builder soups, each a few dozen bytes, then each of `shapes` at about `bytes`. A reader
// takes a few shapes: parsing each to its bound takes seconds.
std::vector<HostilePage> HostilePages(std::initializer_list<HostileShape> shapes, std::size_t bytes);

// How a sloppy page leaves an element open around each of its items, so that the page nests one
// level (a table cell: four) deeper with every item.
enum class LeftOpen {
    Div,        // a comment, then a DIV
    Span,       // one a line
    Font,       // one a line
    ListItem,   // a list in the item before
    TableCell,  // a table in the cell before
};
inline constexpr LeftOpen kLeftOpenKinds[] = {LeftOpen::Div, LeftOpen::Span, LeftOpen::Font, LeftOpen::ListItem,
                                              LeftOpen::TableCell};
const char* LeftOpenName(LeftOpen kind);

// `items` items, each `item(i)` after the element left open around it.
std::string LeftOpenItems(LeftOpen kind, std::size_t items, const std::function<std::string(std::size_t)>& item);
