#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace rtmp {

// Values that must not reach a log or a trace in full, such as a ticket among the connect
// arguments. Texts show only a short prefix of them.
class SecretValues {
public:
    // An empty value is ignored.
    void Add(const std::string& value);
    // `text` with every occurrence of a secret replaced by its first few bytes and "***".
    std::string Mask(std::string text) const;
    // The length of the longest secret, 0 without any.
    std::size_t Longest() const { return values_.empty() ? 0 : values_.front().size(); }

private:
    std::vector<std::string> values_;  // longest first, so a secret inside another is not half masked
};

}  // namespace rtmp
