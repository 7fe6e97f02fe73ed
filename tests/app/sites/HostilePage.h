#pragma once

#include <string>

// A page of a megabyte built to make a pattern search backtrack: `opening` once, then `piece`
// repeated.
inline std::string HostilePage(const std::string& piece, const std::string& opening = std::string()) {
    std::string page = opening;
    while (page.size() < 1000000) page += piece;
    return page;
}
