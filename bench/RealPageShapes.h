#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Pages of real sites' shapes at any size, for the reader's benchmarks: YouTube and niconico
// search results (their entries taken from the collectors' fixtures), a watch page (a large
// script, then linked entries), a timetable's flat short cells and paragraphs of text.
struct RealPageShape {
    const char* name;
    std::function<std::string(std::size_t bytes)> page;
};

std::vector<RealPageShape> RealPageShapes();
