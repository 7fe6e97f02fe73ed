/*
 * Scripts the log-in, the video page and the media of the fixture mixi, choosing each video host
 * answer by the session cookie.
 */
#include "tests/app/sites/MixiSite.h"

#include "tests/app/sites/NicoSite.h"
#include "tests/support/Fixtures.h"

namespace mixitest {

namespace {

bool LoggedIn(const FixtureRequest& request) {
    return request.Header("Cookie").find(std::string("session=") + nicotest::kMixiSessionValue) != std::string::npos;
}

}  // namespace

void ServeMixiSite(FixtureWebServer& web, const std::string& media) {
    nicotest::ServeMixiLogin(web);
    web.Script("video.mixi.jp", "/view_video.pl", [](const FixtureRequest& request) {
        return FixtureAnswer::Text(
            ReadFixture(LoggedIn(request) ? "web/video.mixi.jp/view_video.pl" : "web/mixi.jp/index.html"));
    });
    // `media` is captured by value: the default argument is a temporary that is gone before the
    // first request runs this handler.
    web.Script("video.mixi.jp", "/movies/48.flv", [media](const FixtureRequest& request) {
        if (!LoggedIn(request)) return FixtureAnswer::Text("Forbidden", 403, "text/plain");
        return FixtureAnswer::Text(media, 200, "video/x-flv");
    });
}

}  // namespace mixitest
