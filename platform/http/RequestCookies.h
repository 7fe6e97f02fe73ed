#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/CookieMatch.h"

// The user's cookie store (platform/http/CookieStore.h) as one request works with it, hop by hop:
// the stored cookies of each host the request reaches are handed to the HTTP engine when it gets
// there, not the whole store. At the end, what the engine changed goes back to the store, with
// the use of the cookies the request carried when their recorded use is more than an hour old
// (so that carrying a cookie seldom costs a write). The engine's own list of its cookies is asked
// for only after an answer set cookies: it is costly for large cookies.
namespace platform {

class RequestCookies {
public:
    // The request goes to `url` next. The lines of the store's cookies for its host that the
    // engine does not hold yet (it holds those handed to it before, and those of `set`, the
    // engine's lines when an answer set cookies); none for a host reached before.
    std::vector<std::string> Reach(std::string_view url, const std::vector<std::string>& set);
    // The request is over. `engine`: the engine's lines when an answer set cookies; nullopt when
    // none did, so that it holds what it was handed. Stores what changed.
    void Store(const std::optional<std::vector<std::string>>& engine);

private:
    std::vector<CookieRequest> requests_;           // where the request went
    std::vector<std::string> loaded_;               // the lines handed to the engine
    std::map<std::string, std::int64_t> lastUsed_;  // their recorded use, by key
};

}  // namespace platform
