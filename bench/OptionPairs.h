#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A benchmark's command line as "--name value" pairs, in order; std::runtime_error for a name
// without its value (`--help` alone among them): `usage` when given, else the name that lacks it.
inline std::vector<std::pair<std::string, std::string>> OptionPairs(int argc, char** argv,
                                                                    const char* usage = nullptr) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) throw std::runtime_error(usage ? usage : std::string(argv[i]) + " needs a value");
        pairs.emplace_back(argv[i], argv[i + 1]);
    }
    return pairs;
}

// An option's value as a whole number, and as a finite number; std::runtime_error with `usage`
// when it is not one, whole.
inline int IntegerOption(const std::string& value, const char* usage) {
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || errno != 0 || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        throw std::runtime_error(usage);
    return static_cast<int>(number);
}
inline double NumberOption(const std::string& value, const char* usage) {
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !std::isfinite(number)) throw std::runtime_error(usage);
    return number;
}
