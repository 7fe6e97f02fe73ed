#pragma once

#include <cstdint>
#include <string>

#include "app/sites/SiteDownloader.h"

// The downloader of recorded Lumicast videos. It reads no page itself: liblumicast answers the
// media address, the thumbnail address and the title, once per Prepare; the media and the
// thumbnail are then fetched with THttp.
class TLumicastDownloader : public TSiteDownloader {
public:
    // Its registration: the recorded-video pages of the web host, whose dots stay unescaped.
    static std::string RegistrationPattern();
    static constexpr std::uint16_t RegistrationPriority = 0x1000;

    WideString GetTitle() override;
    WideString GetDescription() override;
    WideString GetExtension() override;
    // True when the thumbnail arrived with status 200.
    bool DownloadThumbnail(TStream* stream) override;
    bool DownloadMovie(TStream* stream, std::wstring* note) override;
    // No request: the texts are asked for again by the next query.
    void Prepare() override;

    // Asks the library for the three texts with a handle of its own; ESiteDownloader when it
    // cannot. On failure NeedsFetch stays set, so the next query asks again.
    void FetchVideoInfo();

    std::wstring Title;
    std::string FlvUrl;
    std::string ThumbnailUrl;
    bool NeedsFetch = true;
};
