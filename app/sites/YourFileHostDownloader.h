#pragma once

#include <cstdint>
#include <string>

#include "app/sites/SiteDownloader.h"

// The downloader of YourFileHost media pages. The media's file name comes from the page URL, the
// title from the page, and the addresses of the media and the thumbnail from a small
// configuration answer that the page's Flash player names. No description, no embedded players.
class TYourFileHostDownloader : public TSiteDownloader {
public:
    // Its registration: the media pages of any sub-domain of the site.
    static std::string RegistrationPattern();
    static constexpr std::uint16_t RegistrationPriority = 0x1000;

    // The text after "Description: " in the page, read anew on every call; ESiteDownloader
    // "動画情報を取得できません。" without one.
    WideString GetTitle() override;
    // Always empty, without a request.
    WideString GetDescription() override;
    // The extension of the URL's file name, or ".flv"; without a request.
    WideString GetExtension() override;
    bool DownloadThumbnail(TStream* stream) override;
    bool DownloadMovie(TStream* stream, std::wstring* note) override;
    // Forgets the page and the configuration, and takes the file name from the URL; raises
    // ESiteDownloader "ファイル名を識別出来ません。" without one.
    void Prepare() override;

    AnsiString VideoConfig;    // the configuration answer (key=value pairs); empty until read
    AnsiString MediaFileName;  // the URL's "file" value as written

private:
    // Reads the page when there is none, and the configuration that its player names; the player's
    // address is the referrer of every request from then on.
    void FetchVideoConfig();
};
