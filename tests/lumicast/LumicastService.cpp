#include "tests/lumicast/LumicastService.h"

namespace lumicasttest {

using namespace flash;

std::string Encoded(const AMFMessage& message) {
    ByteBuffer bytes;
    EncodeAMFMessage(bytes, message);
    return std::string(bytes.Data.begin(), bytes.Data.end());
}

std::string GetVideoAnswer(const AMFValue& result) {
    AMFMessage answer;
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

void ServeRecordedVideo(FixtureWebServer& web, const std::string& answer) {
    web.Script("www.lumicast.tv", "/flash/viewer.rsl.swf", FixtureAnswer::Redirect(302, kViewerUrl));
    web.Script("gateway.lumicast.tv", "/gateway.php",
               FixtureAnswer::Text(answer.empty() ? GetVideoAnswer(GetVideoResult(kFlvUrl, kTitle)) : answer, 200,
                                   "application/x-amf"));
}

}  // namespace lumicasttest
