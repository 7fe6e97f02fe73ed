#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/sites/SiteDownloader.h"

// The downloader of mixi video pages. Everything it needs is in the video page, which it reads
// once. The site shows its log-in form in place of the page to a visitor who is not logged in:
// the downloader then logs in with its account and reads the page again, or raises
// ESiteDownloaderAccountInformationNeeded ("Mixi") for a caller that can ask for the account.
class TMixiDownloader : public TSiteDownloader {
public:
    // Its registration: the video pages of the video host.
    static std::string RegistrationPattern();
    static constexpr std::uint16_t RegistrationPriority = 0x1000;

    // The page's title without the site's "[mixi] " mark.
    WideString GetTitle() override;
    // Labelled playing time and publication date, each only when the page gives it, then an empty
    // line and the description's body.
    WideString GetDescription() override;
    // Always ".flv", without a request.
    WideString GetExtension() override;
    // False when the page names no thumbnail; true after any transfer.
    bool DownloadThumbnail(TStream* stream) override;
    // False without a request when the page names no media.
    bool DownloadMovie(TStream* stream, std::wstring* note) override;
    // The video pages that the page links as permalinks, in any case, as written.
    void PickupEmbedMovies(std::vector<std::string>& urls, const std::string& html) override;
    // Forgets the page; the next query reads it.
    void Prepare() override;

private:
    // Reads the page when there is none; when it is the log-in form, logs in and reads it again.
    void LoadPageWithLogin();
    // Posts the log-in form with the account; true unless the reply shows the form again.
    bool TryLogin();
};
