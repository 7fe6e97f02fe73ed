/*
 * Builds the listing pages that the collector tests read: a handler that picks a fixture by the
 * page number in the request, a reader of the targets asked for, and a generator of long, sloppy
 * result lists.
 */
#include "tests/app/collector/CollectorPages.h"

#include <algorithm>

#include "app/foundation/UrlEncoding.h"
#include "tests/support/Fixtures.h"

FixtureWebServer::Handler PagesByNumber(std::vector<std::string> pages, std::string after) {
    return [pages = std::move(pages), after = std::move(after)](const FixtureRequest& request) {
        const std::string value = GetQueryValue(request.query, "page");
        // With two pages, no value gives pages[0], page=2 gives pages[1], and both page=3 and
        // page=0 give `after`. A value without leading digits makes std::stoul throw.
        const std::size_t number = value.empty() ? 1 : std::stoul(value);
        const std::string& page = number >= 1 && number <= pages.size() ? pages[number - 1] : after;
        return FixtureAnswer::Text(ReadFixture("collector/" + page));
    };
}

std::vector<std::string> Targets(const FixtureWebServer& web) {
    std::vector<std::string> targets;
    for (const FixtureRequest& request : web.Requests()) targets.push_back(request.target);
    return targets;
}

std::string ResultsLeftOpen(LeftOpen kind, std::size_t items, const std::function<std::string(std::size_t)>& entry) {
    return LeftOpenItems(kind, items, [&entry](std::size_t i) {
        if (std::ranges::find(kEntriesLeftOpen, i) != std::end(kEntriesLeftOpen)) return entry(i);
        return "<a href=\"/user/u" + std::to_string(i) + "\">コメント " + std::to_string(i) + "</a>";
    });
}
