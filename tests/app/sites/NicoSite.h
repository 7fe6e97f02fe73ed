#pragma once

#include <string>

#include "tests/support/FixtureWebServer.h"

// niconico (and mixi's log-in) as the fixture web server plays them, over the files of
// tests/fixtures/web: the video sm9 with its information, the live broadcast lv1280453 with its
// community icon, and the scripted parts that depend on the request:
// - the log-in forms of both sites (the body must be exactly the one for kMail and kPassword): a
//   good account gets its session cookie on a 302 to an http page, a bad one niconico's refusal
//   page (mixi's: its form again);
// - the watch page of sm9 sets the history cookie that the media host asks for, and answers HEAD
//   with 200; the thread-id page of sm9 redirects there;
// - getflv names the media only to a request with the log-in cookie;
// - the media host serves the video only to a request with the history cookie, else 403.
namespace nicotest {

inline constexpr const char* kMail = "harbor@example.test";
// The body carries it as written: the site sees "a&b+c%", never an encoded form.
inline constexpr const char* kPassword = "a&b+c%";
inline constexpr const char* kWatchUrl = "http://www.nicovideo.jp/watch/sm9";
// The same video under its thread id, which the site redirects to kWatchUrl.
inline constexpr const char* kThreadWatchUrl = "http://www.nicovideo.jp/watch/1173108780";
inline constexpr const char* kLiveUrl = "http://live.nicovideo.jp/watch/lv1280453";
inline constexpr const char* kIconUrl = "http://icon.nicovideo.jp/community/co12345.jpg?1280000000";
inline constexpr const char* kTitle = "夜の港と灯台";
// The values of the log-in cookies; they must never reach a log or a trace.
inline constexpr const char* kSessionValue = "user_session_1_9f3c2ed07b5a";
inline constexpr const char* kMixiSessionValue = "mixi_session_7_b04e1c";
// The cookie the watch page sets and the media host asks for.
inline constexpr const char* kHistoryCookie = "nicohistory=sm9_1280000000";
inline constexpr const char* kMediaHost = "smile-com42.nicovideo.jp";
inline constexpr const char* kPlayerUrl = "http://res.nicovideo.jp/swf/player/nicoplayer.swf?ts=1291995660";

struct Video {
    // The media address as getflv names it (decoded).
    std::string mediaUrl = "http://smile-com42.nicovideo.jp/smile?v=9.0468";
    std::string media = std::string(120000, 'n');
};

// The exact form bodies of the two log-ins with `password` for kMail.
std::string NicoLoginBody(const std::string& password = kPassword);
std::string MixiLoginBody(const std::string& password = kPassword);

// Scripts `web` as the sites described above, serving `video` as sm9's media.
void ServeNicoSite(FixtureWebServer& web, const Video& video = {});
// Scripts mixi's log-in form alone, as above.
void ServeMixiLogin(FixtureWebServer& web);

}  // namespace nicotest
