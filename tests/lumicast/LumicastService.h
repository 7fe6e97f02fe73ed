#pragma once

#include <string>

#include "recorder/amf/AMFCodec.h"
#include "tests/support/FixtureWebServer.h"

// The Lumicast service as the fixture web server plays it: for the recorded video of kPageUrl the
// viewer's redirect, the gateway's answer and the video page
// (tests/fixtures/web/www.lumicast.tv/recorded/80312); for a live channel its page, the viewer's
// redirect and the gateway's getStream answer.
namespace lumicasttest {

inline constexpr const char* kPageUrl = "http://www.lumicast.tv/recorded/80312";
inline constexpr const char* kViewerUrl = "http://www.lumicast.tv/flash/viewer.swf?v=20100316";
inline constexpr const char* kFlvUrl = "http://media.lumicast.tv/recorded/80312.flv";
inline constexpr const char* kThumbnailUrl = "http://img.lumicast.tv/thumbnail/80312.jpg";
inline constexpr const char* kTitle = "夜の港と灯台";

// The bytes of a remoting message.
std::string Encoded(const flash::AMFMessage& message);

// The gateway's answer to "Viewer.getVideo" and to getStream: one body "/1/onResult" holding
// `result`.
std::string GetVideoAnswer(const flash::AMFValue& result);

// A result as the service gives it: the media address, moduleConfig.meta.title and a few more.
flash::AMFValue GetVideoResult(const std::string& flvUrl, const std::string& title);

// Scripts `web`: a HEAD of the viewer is redirected to kViewerUrl, the gateway answers `answer`
// (GetVideoAnswer(GetVideoResult(kFlvUrl, kTitle)) when empty); the page comes from the fixtures.
void ServeRecordedVideo(FixtureWebServer& web, const std::string& answer = std::string());

inline constexpr const char* kChannelUrl = "http://www.lumicast.tv/channel/4711";
inline constexpr const char* kChannelId = "4711";

// A channel page that names the channel's number in its script.
std::string ChannelPage(const std::string& vars = "lumicast.vars.channelId=4711;");

// A live channel's stream description as getStream gives it; `title` and `pageUrl` go into
// moduleConfig.meta.
flash::AMFValue LiveStreamResult(const std::string& status, const std::string& cdnUrl, const std::string& fmsUrl,
                                 const std::string& title = "港の灯台ライブ", const std::string& pageUrl = kChannelUrl);

// Scripts `web`: the channel page at kChannelUrl, the viewer's redirect, and the gateway's
// getStream of channel kChannelId answering `answer`.
void ServeLiveChannel(FixtureWebServer& web, const std::string& page, const std::string& answer);

}  // namespace lumicasttest
