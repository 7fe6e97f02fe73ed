/*
 * Gathers what an RTMP connection to a Lumicast channel needs. FetchPage loads the page text,
 * FindChannelId takes the channel's number from it and asks for the viewer's address, and
 * GetStream puts that number into its request, so they are called in this order. The results stay
 * in the object's fields for the getters.
 */
#include "recorder/inet/LumicastApi.h"

#include <boost/xpressive/xpressive_static.hpp>

#include "common/SiteHosts.h"
#include "common/UrlCracker.h"
#include "platform/http/UrlFetch.h"
#include "recorder/amf/AMFCodec.h"
#include "recorder/inet/LumicastApiError.h"
#include "recorder/inet/LumicastUrlEncode.h"
#include "recorder/inet/ReadUrl.h"

namespace lumicast {
namespace {

namespace xp = boost::xpressive;

// The value and its terminating zero had to fit this buffer.
constexpr std::size_t kLocationBufferSize = 2084;

constexpr const char* kDefaultRtmpPort = "1935";

// The digits after the first `key` (any case) that digits and ";" follow.
std::string FindPageNumber(const std::string& page, const char* key) {
    // With the key "lumicast.vars.contentId=", the text "lumicast.vars.contentId=1234;" gives
    // "1234"; without the ";" right after the digits it does not match.
    const xp::sregex pattern = xp::icase(key) >> (xp::s1 = +xp::range('0', '9')) >> ';';
    xp::smatch match;
    return xp::regex_search(page, match, pattern) ? match[1].str() : std::string();
}

}  // namespace

LumicastApi::LumicastApi(const std::string& pageUrl) : pageUrl_(pageUrl) {}

void LumicastApi::FetchPage() {
    pageText_.clear();
    ReadUrl(pageText_, UrlEncode(pageUrl_));
}

void LumicastApi::FindChannelId() {
    // A number found by an earlier call stays, even when another page text has been fetched since.
    if (channelId_.empty()) channelId_ = FindPageNumber(pageText_, "lumicast.vars.contentId=");
    if (channelId_.empty()) channelId_ = FindPageNumber(pageText_, "lumicast.vars.channelId=");
    if (channelId_.empty()) throw ELumicastApiError("channel id not found.");
    swfUrl_ = GetViewerSwfUrl();
}

void LumicastApi::GetStream() {
    ByteBuffer body;
    ReadUrl(body,
            std::string("http://") + sitehosts::kLumicastGatewayHost + "/Viewer/getStream/1/" + channelId_ + ".amf");
    // Decoding has to begin at the first byte, wherever the writing left the position.
    body.Position = 0;
    flash::AMFDecoder decoder;
    flash::AMFMessage message;
    flash::DecodeAMFMessage(decoder, body, message);
    // An answer without bodies changes nothing: success and status keep their earlier values.
    if (message.Bodies.empty()) return;
    success_ = false;
    status_.clear();
    try {
        ReadStream(message.Bodies.front().Value);
    } catch (const std::runtime_error&) {
        // Only these two are reset; other fields read before the error keep their new values.
        success_ = false;
        status_.clear();
        throw;
    }
}

void LumicastApi::ReadStream(const flash::AMFValue& answer) {
    success_ = flash::SafeBool(answer["success"]);
    status_ = flash::SafeString(answer["status"]);
    fmsUrl_ = flash::SafeString(answer["fmsUrl"]);
    cdnUrl_ = flash::SafeString(answer["cdnUrl"]);
    streamName_ = flash::SafeString(answer["streamName"]);
    try {
        // Has its own handler, so an EAMFError here costs only the title and not the rest of the
        // answer.
        title_ = flash::SafeString(answer["moduleConfig"]["meta"]["title"]);
    } catch (const flash::EAMFError&) {
        title_ = "Untitled";
    }
    try {
        pageUrl_ = flash::SafeString(answer["moduleConfig"]["meta"]["url"]);
    } catch (const flash::EAMFError&) {
        // Without meta the page stays the one the recording started from.
    }
    // With any other status the RTMP fields keep their earlier values and the addresses are not
    // checked.
    if (status_ != "online") return;

    const TUrlCracker<std::string> cdn(cdnUrl_);
    const TUrlCracker<std::string> fms(fmsUrl_);
    const TUrlCracker<std::string>* address = cdn.IsValid ? &cdn : fms.IsValid ? &fms : nullptr;
    if (!address) throw ELumicastApiError("Invalid GetStream Response.");
    rtmpHost_ = address->HostName;
    rtmpPort_ = std::to_string(address->Port);
    // Drops one leading slash because rtmpUrl_ adds its own: "/live/1" becomes "live/1".
    rtmpApp_ = address->UrlPath.starts_with('/') ? address->UrlPath.substr(1) : address->UrlPath;
    if (rtmpPort_.empty() || rtmpPort_ == "0") rtmpPort_ = kDefaultRtmpPort;
    rtmpUrl_ = "rtmp://" + rtmpHost_ + ":" + rtmpPort_ + "/" + rtmpApp_;
}

std::string LumicastApi::GetViewerSwfUrl() {
    platform::HttpRequestOptions options;
    options.method = platform::HttpMethod::Head;
    options.url = std::string("http://") + sitehosts::kLumicastWebHost + "/flash/viewer.rsl.swf";
    options.userAgent = sitehosts::kUserAgent;
    options.followRedirects = false;
    const platform::UrlFetchResult answer = platform::FetchUrl(options);
    // A location of 2083 bytes still passes, as its terminating zero makes 2084.
    if (answer.outcome != platform::HttpOutcome::Completed || answer.location.size() >= kLocationBufferSize) {
        return std::string();
    }
    return answer.location;
}

}  // namespace lumicast
