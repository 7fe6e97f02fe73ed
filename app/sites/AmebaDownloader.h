#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/sites/SiteDownloader.h"
#include "platform/xml/XmlDocument.h"

// The player data of Ameba Vision, de-scrambled and split into its entries. The plain text is a
// list of "/"-separated tokens, each a key letter and a value whose ":" stand for "/": 'j' the
// thumbnail's path, 'f' the media's path, 'm' the movie number.
class TAmebaDecrypter {
public:
    // The 65 characters that scrambling shifts; any other character passes unchanged. The
    // scrambled text stays within the characters that the pages' patterns and query values keep.
    static constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789./:";

    explicit TAmebaDecrypter(const std::string& scrambled);

    std::string GetThumbnailPath() const { return ThumbnailPath; }
    std::string GetMoviePath() const { return MoviePath; }
    std::string GetMovieNumber() const { return MovieNumber; }

private:
    // Each character of the alphabet shifted back by the alphabet index of the key's character at
    // the same position, the key repeated.
    static void DescrambleQueryText(const std::string& scrambled, std::string& plain);
    // Takes the entries of the plain text; a later token of a letter replaces an earlier one.
    void SplitDecryptedPairs(const std::string& plain);

    std::string ThumbnailPath;
    std::string MoviePath;
    std::string MovieNumber;
};

// The downloader of Ameba Vision watch pages. Title and description come from the site's detail
// API (XML); the watch page names the player script, whose host serves the media, and whose twin
// host (its first two letters "vi") the thumbnail; their paths come from the player data.
class TAmebaDownloader : public TSiteDownloader {
public:
    // Its registration: the watch pages of the video host.
    static std::string RegistrationPattern();
    static constexpr std::uint16_t RegistrationPriority = 0x1000;

    WideString GetTitle() override;
    // Posting time and playing time, labelled, then an empty line and the description.
    WideString GetDescription() override;
    // Always ".flv", without a request.
    WideString GetExtension() override;
    // True after any transfer, and also when there is no thumbnail to ask for.
    bool DownloadThumbnail(TStream* stream) override;
    bool DownloadMovie(TStream* stream, std::wstring* note) override;
    // The watch page of every embedded player in the page, as often as it is embedded.
    void PickupEmbedMovies(std::vector<std::string>& urls, const std::string& html) override;
    // Takes the movie number from the URL's query and forgets the details read before; raises
    // ESiteDownloader "VideoIDを識別できません。" without one.
    void Prepare() override;

    AnsiString MoviePath;
    AnsiString ThumbnailPath;
    AnsiString MovieUrl;
    AnsiString ThumbnailUrl;
    AnsiString VideoId;
    platform::XmlDocument XmlDocument;  // the details; empty until read

private:
    // Reads the details, the watch page and the player data, and makes the two addresses. The
    // details stay once they parsed, also when a later step raises.
    void FetchMovieDetail();
    void ApplyDecrypter(const std::string& scrambled);
    // The text of the element below "item" of the details; empty when it is missing.
    std::wstring ItemText(const wchar_t* name) const;
};
