/*
 * Builds the answers of the Lumicast service and scripts them into a fixture web server. A result
 * object is wrapped in a one-body remoting message and encoded to bytes, which the gateway path
 * then serves as application/x-amf. Recorded videos and live channels share the viewer's redirect
 * but have gateway paths of their own. The live page is scripted here, while the recorded page is
 * left to the fixtures.
 */
#include "tests/lumicast/LumicastService.h"

namespace lumicasttest {

using namespace flash;

std::string Encoded(const AMFMessage& message) {
    ByteBuffer bytes;
    EncodeAMFMessage(bytes, message);
    // Built from the iterator range, because an AMF message holds zero bytes that would end a C
    // string early.
    return std::string(bytes.Data.begin(), bytes.Data.end());
}

std::string GetVideoAnswer(const AMFValue& result) {
    AMFMessage answer;
    // The "/1" in the target repeats the response name that the getVideo request sends, and "null"
    // stands where a request would name its own.
    answer.Bodies.push_back({MakeString("/1/onResult"), MakeString("null"), result});
    return Encoded(answer);
}

AMFValue GetVideoResult(const std::string& flvUrl, const std::string& title) {
    const AMFValue meta = MakeObject({{"title", MakeString(title)}, {"url", MakeString(kPageUrl)}});
    return MakeObject({
        {"flv", MakeString(flvUrl)},
        {"videoId", MakeNumber(80312)},
        {"moduleConfig", MakeObject({{"meta", meta}, {"autoplay", MakeBool(true)}})},
    });
}

namespace {

void ServeViewer(FixtureWebServer& web) {
    web.Script("www.lumicast.tv", "/flash/viewer.rsl.swf", FixtureAnswer::Redirect(302, kViewerUrl));
}

}  // namespace

// An empty `answer` selects the good default, so an empty gateway body cannot be scripted through
// this function.
void ServeRecordedVideo(FixtureWebServer& web, const std::string& answer) {
    ServeViewer(web);
    web.Script("gateway.lumicast.tv", "/gateway.php",
               FixtureAnswer::Text(answer.empty() ? GetVideoAnswer(GetVideoResult(kFlvUrl, kTitle)) : answer, 200,
                                   "application/x-amf"));
}

std::string ChannelPage(const std::string& vars) {
    // `vars` goes into the script as it stands, so it has to bring its own semicolons.
    return "<html><head><title>channel</title><script type=\"text/javascript\">lumicast.vars.userName=\"port\";" +
           vars + "</script></head><body>live</body></html>";
}

AMFValue LiveStreamResult(const std::string& status, const std::string& cdnUrl, const std::string& fmsUrl,
                          const std::string& title, const std::string& pageUrl) {
    const AMFValue meta = MakeObject({{"title", MakeString(title)}, {"url", MakeString(pageUrl)}});
    return MakeObject({
        {"success", MakeBool(true)},
        {"status", MakeString(status)},
        {"cdnUrl", MakeString(cdnUrl)},
        {"fmsUrl", MakeString(fmsUrl)},
        {"streamName", MakeString("live_4711")},
        {"moduleConfig", MakeObject({{"meta", meta}})},
    });
}

void ServeLiveChannel(FixtureWebServer& web, const std::string& page, const std::string& answer) {
    ServeViewer(web);
    web.Script("www.lumicast.tv", "/channel/4711", FixtureAnswer::Text(page));
    // The channel is part of the path, here /Viewer/getStream/1/4711.amf, so a request for another
    // channel does not match this script.
    web.Script("gateway.lumicast.tv", std::string("/Viewer/getStream/1/") + kChannelId + ".amf",
               FixtureAnswer::Text(answer, 200, "application/x-amf"));
}

}  // namespace lumicasttest
