#pragma once

#include <string>

#include "tests/support/FixtureWebServer.h"

// mixi as the fixture web server plays it, over the files of tests/fixtures/web: the log-in form
// of niconico's fixture (nicotest::ServeMixiLogin, the same account) and the video host, which
// answers a visitor without the log-in cookie with mixi's top page and its log-in form, and a
// logged-in one with the page of video 48 (the media only to a logged-in request, else 403).
namespace mixitest {

inline constexpr const char* kVideoUrl = "http://video.mixi.jp/view_video.pl?owner_id=22&video_id=48";
inline constexpr const char* kMediaUrl = "http://video.mixi.jp/movies/48.flv";
inline constexpr const char* kThumbnailUrl = "http://video.mixi.jp/thumbs/48.jpg";
inline constexpr const char* kTitle = "夜の港と灯台";

void ServeMixiSite(FixtureWebServer& web, const std::string& media = std::string(90000, 'x'));

}  // namespace mixitest
