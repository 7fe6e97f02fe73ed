#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// The middle of the values, or the mean of the two middle ones; 0 for none.
inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The median with the smallest and the largest value, as "0.62 (0.58-0.66)".
inline std::string MedianWithRange(const std::vector<double>& values) {
    if (values.empty()) return "none";
    char text[80];
    std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", Median(values),
                  *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
    return text;
}
