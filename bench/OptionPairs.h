#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A benchmark's command line as "--name value" pairs, in order; std::runtime_error for a name
// without its value.
inline std::vector<std::pair<std::string, std::string>> OptionPairs(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) throw std::runtime_error(std::string(argv[i]) + " needs a value");
        pairs.emplace_back(argv[i], argv[i + 1]);
    }
    return pairs;
}
