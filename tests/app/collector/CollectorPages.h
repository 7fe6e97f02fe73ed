#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/FixtureWebServer.h"
#include "tests/support/HostilePages.h"

// Result pages of tests/fixtures/collector as a site serves them, by their page number.

// Answers page N (the query's "page" value, 1 without one) with the fixture pages[N - 1], and any
// later page with the fixture `after`.
FixtureWebServer::Handler PagesByNumber(std::vector<std::string> pages, std::string after);

// The targets of the requests so far, in order.
std::vector<std::string> Targets(const FixtureWebServer& web);

// The items of a sloppy result page that leaves an element open around each (LeftOpenItems):
// `entry(i)` at each item of kEntriesLeftOpen, inside the elements left open before it, and a
// comment with a link at every other item, so that the page nests past the parser's depth bound
// after the entries. The last entry lies a hundred items in, above the bound for every kind (a
// table cell nests four levels an item); one past the bound would keep its elements only beside
// one another, as browsers put them, and lose its parts.
inline constexpr std::size_t kEntriesLeftOpen[] = {0, 1, 2, 100};
std::string ResultsLeftOpen(LeftOpen kind, std::size_t items, const std::function<std::string(std::size_t)>& entry);
