/*
 * Scripts the fixture web server so that its answers depend on the method, body and cookies of
 * each request. The parts form a chain: the accepted log-in form hands out the session cookie that
 * getflv looks for, and a GET of the watch page hands out the cookie that the media host looks
 * for. A client that skips a step gets the refusal of the next one.
 */
#include "tests/app/sites/NicoSite.h"

#include "app/foundation/UrlEncoding.h"
#include "tests/support/Fixtures.h"

namespace nicotest {

namespace {

// A substring search, because the header may carry several cookies in one line.
bool CarriesCookie(const FixtureRequest& request, const std::string& cookie) {
    return request.Header("Cookie").find(cookie) != std::string::npos;
}

}  // namespace

std::string NicoLoginBody(const std::string& password) {
    return std::string("next_url=&mail=") + kMail + "&password=" + password;
}

std::string MixiLoginBody(const std::string& password) {
    return std::string("next_url=/home.pl&email=") + kMail + "&password=" + password + "&sticky=1";
}

void ServeMixiLogin(FixtureWebServer& web) {
    web.Script("mixi.jp", "/login.pl", [](const FixtureRequest& request) {
        // Another method or any difference in the body brings back the form, without a cookie.
        if (request.method != "POST" || request.body != MixiLoginBody()) {
            return FixtureAnswer::Text(ReadFixture("web/mixi.jp/login.pl"));
        }
        return FixtureAnswer::Redirect(302, "http://mixi.jp/home.pl")
            .With("Set-Cookie", std::string("session=") + kMixiSessionValue + "; Domain=.mixi.jp; Path=/; HttpOnly");
    });
}

void ServeNicoSite(FixtureWebServer& web, const Video& video) {
    web.Script("secure.nicovideo.jp", "/secure/login", [](const FixtureRequest& request) {
        if (request.method != "POST" || request.body != NicoLoginBody()) {
            return FixtureAnswer::Text(ReadFixture("web/secure.nicovideo.jp/secure/login"));
        }
        return FixtureAnswer::Redirect(302, "http://www.nicovideo.jp/")
            .With("Set-Cookie",
                  std::string("user_session=") + kSessionValue + "; Domain=.nicovideo.jp; Path=/; HttpOnly");
    });
    ServeMixiLogin(web);
    web.Script("www.nicovideo.jp", "/watch/sm9", [](const FixtureRequest& request) {
        FixtureAnswer page = FixtureAnswer::Text(ReadFixture("web/www.nicovideo.jp/watch/sm9"));
        // HEAD gets no history cookie, so a client that never fetches the page with GET is refused
        // by the media host.
        if (request.method == "HEAD") return page;
        return page.With("Set-Cookie", std::string(kHistoryCookie) + "; Domain=.nicovideo.jp; Path=/");
    });
    web.Script("www.nicovideo.jp", "/watch/1173108780", FixtureAnswer::Redirect(302, kWatchUrl));
    std::string getflv = "thread_id=1173108780&l=319&url=";
    // Encoding keeps an & inside the media address, as in m=9.0468&v=1, from starting a new field
    // of the answer.
    UrlEncode(video.mediaUrl, getflv);
    getflv +=
        "&link=http%3A%2F%2Fwww.nicovideo.jp%2Fwatch%2Fsm9&ms=http%3A%2F%2Fmsg.nicovideo.jp%2F10%2Fapi%2F"
        "&user_id=1&is_premium=0&nickname=harbor";
    // The text is captured by value, since the handler runs after this function has returned.
    web.Script("www.nicovideo.jp", "/api/getflv", [getflv](const FixtureRequest& request) {
        if (!CarriesCookie(request, std::string("user_session=") + kSessionValue)) {
            return FixtureAnswer::Text("closed=1&done=true", 200, "text/plain");
        }
        return FixtureAnswer::Text(getflv, 200, "text/plain");
    });
    // The media is copied for the same reason; video may be the temporary of the default argument.
    web.Script(kMediaHost, "/smile", [media = video.media](const FixtureRequest& request) {
        if (!CarriesCookie(request, kHistoryCookie)) return FixtureAnswer::Text("Forbidden", 403, "text/plain");
        return FixtureAnswer::Text(media, 200, "video/x-flv");
    });
}

}  // namespace nicotest
