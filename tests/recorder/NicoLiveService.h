#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/FixtureWebServer.h"

// niconico live as the tests play it: the player-status documents of the live API and its
// time-shift keys, answered by the fixture web server, and the messages of the comment server
// (tests/recorder/CommentServer.h).
namespace nicotest {

inline constexpr const char* kWatchUrl = "http://live.nicovideo.jp/watch/lv1";
inline constexpr const char* kApiHost = "watch.live.nicovideo.jp";
// The fixture host names the RTMP and comment servers are reached by.
inline constexpr const char* kRtmpHost = "rtmp.example.test";
inline constexpr const char* kCommentHost = "msg.example.test";
// The log-in cookie's value, which must never reach the recorder's output.
inline constexpr const char* kSessionValue = "session-7f3a9c21d4e8b605";

// What a player-status document says; the defaults make a live broadcast of an "rtmp" main
// content on kRtmpHost and the comment server kCommentHost.
struct Broadcast {
    std::string title = "夜の港 & 灯台";
    std::string description = "港から";
    std::string userId = "77";
    std::string archive = "0";
    std::string rtmpUrl = std::string("rtmp://") + kRtmpHost + ":1935/live";
    std::string ticket = "connect-ticket-5d1e8b2a90c4";
    // Omitted when empty.
    std::string mainContent = std::string("rtmp:rtmp://") + kRtmpHost + ":1935/live,stream";
    std::vector<std::pair<std::string, std::string>> streamTickets;  // name, ticket
    std::vector<std::string> quesheet;                               // the texts of the que elements
    std::string commentPort = "2805";
    std::string thread = "1000001";
    std::string baseTime = "1420070000";
    std::string openTime = "1420070100";
    std::string startTime = "1420070400";
};

// The success form, status "ok".
std::string PlayerStatusXml(const Broadcast& broadcast);
// A refusal: status `status` with the error code.
std::string RefusalXml(const std::string& status, const std::string& code);
// The API's error form.
std::string ApiErrorXml(const std::string& code, const std::string& description);

// The live API answers the player status with `xml`, and time-shift keys with `keyAnswer`.
void ServeLiveApi(FixtureWebServer& web, const std::string& xml, const std::string& keyAnswer = "waybackkey=wbk.1234");

// Stores the log-in cookie "user_session" for the whole niconico domain, as the main program's
// log-in leaves it.
void StoreSessionCookie();

// Comment-server messages, each with its NUL.
std::string ThreadMessage(const std::string& attributes = "");
std::string ChatMessage(const std::string& attributes, const std::string& text);

}  // namespace nicotest
