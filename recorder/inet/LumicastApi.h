#pragma once

#include <string>

#include "recorder/amf/AMFValue.h"

namespace lumicast {

// The look-ups at the Lumicast service that liblumicast and the recorder's live client share.
//
// For a live channel: the channel page gives the channel's number, the gateway's getStream
// resource the stream's description (an AMF0 remoting answer), and the viewer's address is what
// the connect command names as its swf. Every request sends the program's one user agent and the
// user's cookies.
class LumicastApi {
public:
    // Nothing is fetched yet; `pageUrl` is the channel page.
    explicit LumicastApi(const std::string& pageUrl);

    // Reads the channel page (its address passed through UrlEncode); EInetError when it cannot.
    void FetchPage();
    // The channel's number from the page, unless known already: "lumicast.vars.contentId=" (any
    // case) with digits and ";", else the same with "lumicast.vars.channelId=";
    // ELumicastApiError "channel id not found." without either. Then the viewer's address.
    void FindChannelId();
    // Reads the stream description. Success and Status come from it; while the channel is
    // "online" the RTMP address is cdnUrl's, else fmsUrl's ("1935" when it names no port);
    // ELumicastApiError "Invalid GetStream Response." when neither splits. The reader's and the
    // decoder's errors pass on (Success and Status then cleared).
    void GetStream();

    // Where the service's web host sends a HEAD request for its viewer ("/flash/viewer.rsl.swf"),
    // redirects not followed: the answer's Location header. Empty when the request fails, the
    // answer has none, or it is too long for the 2084-byte buffer the value is read into.
    static std::string GetViewerSwfUrl();

    bool GetSuccess() const { return success_; }
    std::string GetStatus() const { return status_; }
    std::string GetStreamName() const { return streamName_; }
    std::string GetRtmpHost() const { return rtmpHost_; }
    std::string GetRtmpPort() const { return rtmpPort_; }
    std::string GetRtmpApp() const { return rtmpApp_; }
    // moduleConfig.meta.title of the answer (UTF-8); "Untitled" when the answer has no meta.
    std::string GetTitle() const { return title_; }
    // moduleConfig.meta.url of the answer (empty when it has none); the page's own address when
    // the answer has no meta.
    std::string GetPageUrl() const { return pageUrl_; }
    std::string GetChannelId() const { return channelId_; }
    std::string GetRtmpUrl() const { return rtmpUrl_; }
    std::string GetSwfUrl() const { return swfUrl_; }

private:
    // Reads the description from the answer's first value and chooses the RTMP address.
    void ReadStream(const flash::AMFValue& answer);

    std::string title_;
    std::string fmsUrl_;
    std::string cdnUrl_;
    std::string swfUrl_;
    std::string rtmpHost_;
    std::string rtmpPort_;
    std::string rtmpApp_;
    std::string streamName_;
    std::string pageUrl_;
    std::string pageText_;
    std::string channelId_;
    std::string status_;
    std::string rtmpUrl_;
    bool success_ = false;
};

}  // namespace lumicast
