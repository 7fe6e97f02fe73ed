#pragma once

#include <cstdint>
#include <string>

#include "app/sites/SiteDownloader.h"

// The information of a Lumicast live channel's page: a fixed title, the page's description and
// the channel's live thumbnail. It downloads nothing and is live, so the page analysis lists the
// page as a broadcast to record.
class TLumicastLiveInfo : public TSiteDownloader {
public:
    // Its registration: every page of the web host, whose dots stay unescaped, below the
    // recorded videos' priority.
    static std::string RegistrationPattern();
    static constexpr std::uint16_t RegistrationPriority = 0x900;

    // Always "LUMICAST LIVE".
    WideString GetTitle() override;
    // The content of the page's description meta tag as written (entities stay); empty without.
    WideString GetDescription() override;
    // Always empty.
    WideString GetExtension() override;
    // The live thumbnail the page names; true only when it came with status 200.
    bool DownloadThumbnail(TStream* stream) override;
    // Writes nothing: a broadcast is recorded, not downloaded.
    bool DownloadMovie(TStream* stream, std::wstring* note) override;
    // Reads the page; raises ESiteDownloader "This URL is not Lumicast channel." when it is no
    // channel's page.
    void Prepare() override;
    bool IsLive() override { return true; }
};
