#pragma once

#include <string>
#include <vector>

#include "tests/support/FixtureWebServer.h"

// Result pages of tests/fixtures/collector as a site serves them, by their page number.

// Answers page N (the query's "page" value, 1 without one) with the fixture pages[N - 1], and any
// later page with the fixture `after`.
FixtureWebServer::Handler PagesByNumber(std::vector<std::string> pages, std::string after);

// The targets of the requests so far, in order.
std::vector<std::string> Targets(const FixtureWebServer& web);
