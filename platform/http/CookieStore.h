#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/CookieLine.h"
#include "platform/http/CookieMatch.h"

// The user's one cookie store, shared by every HTTP client of every program of the user (the
// main program, orbitClipRec, lumicast), as the system's store was: a Netscape cookie file
// "cookies.txt" in the settings folder, mode 0600, session cookies included, each line with one
// more field, the time a request last set or carried the cookie (platform/http/CookieLine.h).
//
// A request loads the cookies of each host it reaches, not the whole store, and hands back what
// it changed (platform/http/RequestCookies.h). The changes are merged into the file as it is at
// that moment, under a lock held across read, merge and write, so that no process loses the
// cookies another one stored meanwhile. The file is replaced atomically, so loading takes no lock.
//
// The store keeps at most 50 cookies of one domain and 3000 in all: beyond that, the cookies used
// longest ago go first, as browsers do. A cookie whose name and value take more than 4096 bytes
// is refused.
namespace platform {

constexpr std::size_t kMaxCookiesPerDomain = 50;
constexpr std::size_t kMaxCookies = 3000;
constexpr std::size_t kMaxCookieBytes = 4096;

// "<settings folder>/cookies.txt"; empty when there is no settings folder.
std::string CookieStorePath();

// The stored cookies that a request to `host` may carry by their domain, whatever its path and
// scheme, in the store's order; expired ones left out. The file is read again only when another
// writer changed it since this process last read it.
std::vector<CookieLine> LoadCookies(std::string_view host);

// "name=value" of the stored cookie named `name` that a request to `url` carries now (of the one
// with the longest path when several do); nullopt when it carries none.
std::optional<std::string> FindRequestCookie(std::string_view url, std::string_view name);

// Applies the difference between the cookie lines a client had before a request and after it:
// cookies added or replaced are written, cookies gone are removed (unless another process has
// replaced them meanwhile); the cookies of `used` (lines of `before`) were carried by the
// request. Changed and carried cookies are marked as used now. Expired cookies are dropped, and
// the limits above applied. False when the store cannot be written, or its lock was held by
// another program for the whole of FileLockWait(); the reason is traced (never the cookies).
bool StoreCookieChanges(const std::vector<std::string>& before, const std::vector<std::string>& after,
                        const std::vector<std::string>& used = {});

}  // namespace platform
