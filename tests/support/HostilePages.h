#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Pages made to hurt an HTML parser: tree-builder soups that once ended it, and shapes that make
// it work or allocate by the square of their length or nest without end, each filled out to about
// `bytes` (never more). A reader is to read each or refuse it as unreadable, and to stay alive
// and answering.
struct HostilePage {
    std::string name;
    std::string html;
};

// The tree-builder soups, each a few dozen bytes.
std::vector<HostilePage> HostileSoups();

// Five hundred formatting elements, closed by the block around them and opened again before each
// text that follows, to about `bytes`: the parser's work grows with their count times the texts'.
HostilePage ReopenedFormattingPage(std::size_t bytes);

// Every generated shape at about `bytes`: reopened formatting elements, many attributes on one
// element, CDATA in SVG, template soup, 600 unclosed links, a million-deep nesting (its own size,
// a little over 3 MB, when `bytes` allows it; shallower otherwise).
std::vector<HostilePage> HostileShapes(std::size_t bytes);

// For a reader of whole answers (read into memory up to platform::kMaxAnswerInMemory): the soups,
// every shape at 4 MiB, and the reopened formatting elements as large as such an answer may be.
std::vector<HostilePage> HostileAnswerPages();
