#pragma once

#include <cstddef>
#include <string>

// A page of search results of about `bytes`, titled "results": the shape of a real site's page,
// which a reader reads in a third of a second a MiB.
inline std::string ResultsPage(std::size_t bytes) {
    std::string page = "<html><head><title>results</title></head><body>";
    for (int i = 0; page.size() < bytes; ++i) {
        page += "<div class=entry><a href=\"/watch?v=" + std::to_string(i) + "\">video</a></div>\n";
    }
    return page;
}
