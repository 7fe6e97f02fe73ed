/*
 * Asks the gateway for a video's media address and title. CallGateway has WriteGetVideoRequest
 * encode the call, posts it over plain HTTP, turns each kind of failed transfer into an
 * ELumicastApiError, then decodes the answer and hands it to ReadGetVideoResult, which fills
 * flvUrl_ and title_. The request needs the video id, which the constructor has already taken from
 * the page address.
 */
#include "common/SiteHosts.h"
#include "lumicast/RecordedVideo.h"
#include "lumicast/Rpin.h"
#include "platform/http/UrlFetch.h"
#include "platform/text/Format.h"
#include "platform/time/UnixTime.h"
#include "recorder/inet/LumicastApi.h"
#include "recorder/inet/LumicastApiError.h"

namespace lumicast {

void RecordedVideo::WriteGetVideoRequest(ByteBuffer& out) {
    using namespace flash;
    // The rpin depends on the clock alone: requests made at the same UnixTimeNow value carry the
    // same one.
    const AMFObject parameters{
        {"autoplay", MakeBool(true)},
        {"brandId", MakeString("1")},
        {"locale", MakeString("ja_JP")},
        {"pageUrl", MakeString(pageUrl_)},
        {"rpin", MakeString(MakeRpin(platform::UnixTimeNow()))},
        {"sessionid", MakeString("false")},
        {"videoId", MakeString(videoId_)},
    };
    AMFMessage request;
    // The parameters object travels as the single element of an argument array.
    request.Bodies.push_back({MakeString("Viewer.getVideo"), MakeString("/1"), MakeArray({MakeObject(parameters)})});
    EncodeAMFMessage(out, request);
}

void RecordedVideo::CallGateway() {
    ByteBuffer request;
    WriteGetVideoRequest(request);
    platform::HttpRequestOptions options;
    options.method = platform::HttpMethod::Post;
    options.url = std::string("http://") + sitehosts::kLumicastGatewayHost + "/gateway.php";
    options.userAgent = sitehosts::kUserAgent;
    // The viewer's address when the service gives one; no Referer at all otherwise.
    options.referer = LumicastApi::GetViewerSwfUrl();
    options.contentType = "application/x-amf";
    options.body.assign(request.Data.begin(), request.Data.end());
    // A redirect is not followed, so its 3xx status ends in the error for anything but 200 below.
    options.followRedirects = false;

    // The whole answer is read before its status counts.
    platform::UrlFetchResult answer = platform::FetchUrl(options);
    if (answer.outcome == platform::HttpOutcome::NoResponse) throw ELumicastApiError("HttpSendRequest() failed.");
    // Tested ahead of the general outcome check so that the specific error text is the one
    // reported.
    if (answer.tooLarge) throw ELumicastApiError(answer.errorText);
    if (answer.outcome != platform::HttpOutcome::Completed) throw ELumicastApiError("InternetReadFile() failed.");
    if (answer.status != 200)
        throw ELumicastApiError(platform::Format("Server returns error code. (%d)", answer.status));

    ByteBuffer bytes;
    bytes.WriteBytes(answer.body);
    // Decoding has to begin at the first byte written.
    bytes.Position = 0;
    flash::AMFDecoder decoder;
    flash::AMFMessage message;
    flash::DecodeAMFMessage(decoder, bytes, message);
    ReadGetVideoResult(message);
}

void RecordedVideo::ReadGetVideoResult(const flash::AMFMessage& answer) {
    // front() below needs at least one body.
    if (answer.Bodies.empty()) throw ELumicastApiError("Invalid API Result.");
    // A member of anything but an object raises "operator[] not supported."; a missing member is
    // null, which reads as an empty text.
    const flash::AMFValue& result = answer.Bodies.front().Value;
    flvUrl_ = flash::SafeString(result["flv"]);
    title_ = flash::SafeString(result["moduleConfig"]["meta"]["title"]);
}

}  // namespace lumicast
