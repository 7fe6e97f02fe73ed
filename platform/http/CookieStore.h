#pragma once

#include <string>
#include <vector>

// The user's one cookie store, shared by every HTTP client of every program of the user (the
// main program, orbitClipRec, lumicast), as the system's store was: a Netscape cookie file
// "cookies.txt" in the settings folder, mode 0600, session cookies included.
//
// A client loads the store before each request and hands back what the request changed. The
// changes are merged into the file as it is at that moment, under a lock held across read, merge
// and write, so that no process loses the cookies another one stored meanwhile. The file is
// replaced atomically, so loading takes no lock.
namespace platform {

// "<settings folder>/cookies.txt"; empty when there is no settings folder.
std::string CookieStorePath();

// The cookie lines of the store (Netscape format, as the HTTP engine reads them); empty when
// there is no store yet.
std::vector<std::string> LoadCookies();

// Applies the difference between the cookie lines a client had before a request and after it:
// cookies added or replaced are written, cookies gone are removed (unless another process has
// replaced them meanwhile). Expired cookies are dropped. False when the store cannot be written;
// the reason is traced (never the cookies).
bool StoreCookieChanges(const std::vector<std::string>& before, const std::vector<std::string>& after);

}  // namespace platform
