#include "platform/http/RequestCookies.h"

#include <algorithm>
#include <ctime>
#include <set>
#include <utility>

#include "platform/http/CookieStore.h"

namespace platform {
namespace {

// A carried cookie's use is stored again once the recorded one is older than this.
constexpr std::time_t kUseRefreshSeconds = 3600;

std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace

std::vector<std::string> RequestCookies::Reach(std::string_view url, const std::vector<std::string>& set) {
    auto request = ParseCookieRequest(url);
    if (!request) return {};
    const bool reached = std::any_of(requests_.begin(), requests_.end(),
                                     [&](const CookieRequest& earlier) { return earlier.host == request->host; });
    requests_.push_back(*request);
    if (reached) return {};
    // The engine's version of a cookie (handed to it for another host, or set by an earlier hop's
    // answer) is the one that counts.
    std::set<std::string> held;
    for (const std::vector<std::string>* lines : {&std::as_const(loaded_), &set}) {
        for (const auto& line : *lines) {
            if (const auto cookie = ParseCookieLine(line)) held.insert(cookie->Key());
        }
    }
    std::vector<std::string> lines;
    for (auto& cookie : LoadCookies(request->host)) {
        const std::string key = cookie.Key();
        if (held.contains(key)) continue;
        lastUsed_[key] = cookie.lastUsed;
        lines.push_back(cookie.text);
        loaded_.push_back(std::move(cookie.text));
    }
    return lines;
}

void RequestCookies::Store(const std::optional<std::vector<std::string>>& engine) {
    // The engine may write a line other than as stored (a leading dot added): that counts as a
    // change once, and the store then keeps the engine's form.
    const bool changed = engine && Sorted(*engine) != Sorted(loaded_);
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> used;
    for (const auto& line : loaded_) {
        const auto cookie = ParseCookieLine(line);
        if (!cookie || now - lastUsed_[cookie->Key()] < kUseRefreshSeconds) continue;
        const bool carried = std::any_of(requests_.begin(), requests_.end(), [&](const CookieRequest& request) {
            return RequestCarriesCookie(*cookie, request, now);
        });
        if (carried) used.push_back(line);
    }
    if (changed || !used.empty()) StoreCookieChanges(loaded_, engine.value_or(loaded_), used);
}

}  // namespace platform
