#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/sites/SiteDownloader.h"
#include "platform/xml/XmlDocument.h"

// niconico refused the mail address or the password of a log-in.
class ELoginError : public Exception {
public:
    explicit ELoginError(AnsiString message) : Exception(std::move(message)) {}
};

// Logs in to niconico with a client of its own. The site's cookie goes to the user's cookie
// store, where every later request of any client finds it. Raises ELoginError
// "ニコニコ動画にログインできません。" when the answer holds the site's refusal, whatever its status,
// and EHttpError when the request fails; any other answer counts as a log-in.
void NicoLogin(const AnsiString& mail, const AnsiString& password);

// The downloader of niconico watch pages. The video id comes from the page URL (after one
// redirect of the page, if any); title, description and thumbnail from the site's
// thumbnail-information API (XML), the media address from its getflv API, which answers only
// logged-in users: with an account set, the downloader logs in first.
class TNicoDownloader : public TSiteDownloader {
public:
    // Its registration: the watch pages of the main host.
    static std::string RegistrationPattern();
    static constexpr std::uint16_t RegistrationPriority = 0x1000;

    WideString GetTitle() override;
    // Labelled lines (URL, views, comments, my-lists, posting time), an empty line, the
    // description.
    WideString GetDescription() override;
    // From the media address: ".mp4", ".swf" or ".flv".
    WideString GetExtension() override;
    // False when the information names no thumbnail; true after any transfer.
    bool DownloadThumbnail(TStream* stream) override;
    // Writes "エコノミー" into *note when the site serves its economy-quality media.
    bool DownloadMovie(TStream* stream, std::wstring* note) override;
    void PickupEmbedMovies(std::vector<std::string>& urls, const std::string& html) override;
    // Follows one redirect of the page and takes the video id from its path; forgets the
    // information of an earlier URL.
    void Prepare() override;

    AnsiString VideoId;
    AnsiString VideoIdPrefix;         // its first two characters
    AnsiString FlvInfo;               // the last getflv answer
    AnsiString MediaUrl;              // decoded from FlvInfo
    platform::XmlDocument ThumbInfo;  // loaded on first use

private:
    void ResolveRedirect();
    void FetchThumbInfo();
    void FetchFlvInfo();
    // The text of the element `name` below "thumb" of the information; empty when it is missing.
    std::wstring ThumbText(const wchar_t* name);
};
