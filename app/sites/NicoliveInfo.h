#pragma once

#include <cstdint>
#include <string>

#include "app/sites/SiteDownloader.h"
#include "platform/html/HtmlInterfaces.h"

// The information of a niconico live-broadcast page: its title, its description and the
// community's icon as thumbnail, read from the page. It downloads nothing and is live, so the
// page analysis lists the page as a broadcast to record.
class TNicoliveInfo : public TSiteDownloader {
public:
    // Its registration: the watch pages of the live host, whose dots stay unescaped.
    static std::string RegistrationPattern();
    static constexpr std::uint16_t RegistrationPriority = 0x1000;

    // The page's title; "ニコニコ生放送" when no page was read.
    WideString GetTitle() override;
    WideString GetDescription() override;
    WideString GetExtension() override;
    // The community icon named in the page; true only when it came with status 200.
    bool DownloadThumbnail(TStream* stream) override;
    // Writes nothing: a broadcast is recorded, not downloaded.
    bool DownloadMovie(TStream* stream, std::wstring* note) override;
    // Reads the page and builds its document; raises ESiteDownloader when it cannot.
    void Prepare() override;
    bool IsLive() override { return true; }

    TComInterface<IHTMLDocument2> PageDocument;  // empty until Prepare succeeded
};
