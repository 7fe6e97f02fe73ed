#pragma once

#include <string>

#include "recorder/amf/AMFCodec.h"
#include "recorder/buffer/ByteBuffer.h"

namespace lumicast {

// One look-up of a recorded Lumicast video: its media address and title from the service's AMF
// gateway ("Viewer.getVideo"), its thumbnail from the og:image declaration of its page. Every
// failure is an exception (ELumicastApiError, EInetError, the AMF codec's errors). The requests
// cannot be cancelled; the HTTP layer's connect time-out and low-speed limit end a silent peer.
class RecordedVideo {
public:
    // Takes the video id from `pageUrl`, which must be "http://" + the web host + "/recorded/",
    // one or more digits, then anything; ELumicastApiError "Invalid URL." otherwise.
    explicit RecordedVideo(std::string pageUrl);
    RecordedVideo(const RecordedVideo&) = delete;
    RecordedVideo& operator=(const RecordedVideo&) = delete;

    // The gateway call, then the thumbnail.
    void Fetch();
    // Reads the page once and takes the first og:image declaration; ELumicastApiError "Thumnail
    // url not found." when there is none.
    void FetchThumbnail();

    // Appends the "Viewer.getVideo" request message for this video to `out`.
    void WriteGetVideoRequest(ByteBuffer& out);
    // POSTs the request to the gateway and reads the answer.
    void CallGateway();
    // Takes the media address and the title from the first body of the gateway's answer.
    void ReadGetVideoResult(const flash::AMFMessage& answer);

    const std::string& GetPageUrl() const { return pageUrl_; }
    const std::string& GetVideoId() const { return videoId_; }
    const std::string& GetFlvUrl() const { return flvUrl_; }
    const std::string& GetThumbnailUrl() const { return thumbnailUrl_; }
    const std::string& GetTitle() const { return title_; }

private:
    std::string pageUrl_;
    std::string videoId_;
    std::string flvUrl_;
    std::string pageText_;  // read at most once
    std::string thumbnailUrl_;
    std::string title_;  // UTF-8
};

}  // namespace lumicast
