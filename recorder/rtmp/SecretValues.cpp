/*
 * Keeps a duplicate-free list of secrets, longest first, and replaces them one after another in a
 * text.
 */
#include "recorder/rtmp/SecretValues.h"

#include <algorithm>

#include "platform/text/Replace.h"
#include "platform/text/TextLimit.h"

namespace rtmp {
namespace {

constexpr std::size_t kShownBytes = 4;

}  // namespace

void SecretValues::Add(const std::string& value) {
    if (value.empty() || std::find(values_.begin(), values_.end(), value) != values_.end()) return;
    values_.push_back(value);
    std::stable_sort(values_.begin(), values_.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string SecretValues::Mask(std::string text) const {
    for (const std::string& secret : values_) {
        std::string shown = secret;
        // At most half of a secret is shown, and never over 4 bytes: 6 bytes show up to 3, 20 up
        // to 4, a single byte none.
        platform::CutUtf8(shown, std::min(kShownBytes, secret.size() / 2));
        shown += "***";
        platform::ReplaceAll<char>(text, secret, shown);
    }
    return text;
}

}  // namespace rtmp
