#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/sites/SiteDownloader.h"

// The downloader of YouTube watch pages: title, description and thumbnail from the page, the
// stream picked from the player's stream map (the high-quality setting decides between the best
// and the "large" stream), its extension from the stream's content type.
class TYoutubeDownloader : public TSiteDownloader {
public:
    // Its registration: watch pages of any sub-domain of the site, over http or https.
    static std::string RegistrationPattern();
    static constexpr std::uint16_t RegistrationPriority = 0x1000;

    // One entry of the stream map.
    struct TVideoInfo {
        std::map<std::string, std::string> Params;  // its fields, decoded
        int Quality = 0;                            // the rank of its "quality" field
    };

    WideString GetTitle() override;
    WideString GetDescription() override;
    WideString GetExtension() override;
    bool DownloadThumbnail(TStream* stream) override;
    void LoadConfig() override;
    bool DownloadMovie(TStream* stream, std::wstring* note) override;
    void PickupEmbedMovies(std::vector<std::string>& urls, const std::string& html) override;
    void Prepare() override;

    // Sets MediaUrl from the page's stream map; raises ESiteDownloader and leaves it empty when
    // the page offers no stream it can download.
    void SelectVideoStream();
    // The player's arguments on the page as a query text; empty when the page has none.
    static std::string ParsePlayerArgs(const std::string& page);
    // Empties `fields` and fills it from the "&"-separated query, undecoded.
    static void ParseQueryString(std::string query, std::map<std::string, std::string>& fields);

    AnsiString VideoId;
    AnsiString MediaUrl;  // once chosen, kept for the object's life
    bool DownloadHQMovie = false;
};

// True when `a` is the better stream: the higher rank, then an mp4 type over any other.
bool CompareVideoInfo(const TYoutubeDownloader::TVideoInfo& a, const TYoutubeDownloader::TVideoInfo& b);
