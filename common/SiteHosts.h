#pragma once

#include <string>
#include <string_view>

// The host names of the sites the program knows, and the one user-agent text that every request
// and the embedded browser send (the sites serve the markup the program reads to browsers).
// Patterns that recognise site URLs are built from these names.
namespace sitehosts {

inline constexpr const char* kUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";

// Ameba Vision's watch pages and detail API.
inline constexpr const char* kAmebaVisionHost = "vision.ameba.jp";
// The script of Ameba Vision's embeddable player, which other pages load.
inline constexpr const char* kAmebaEmbedHost = "visionmovie.ameba.jp";
// The key of the scrambling of Ameba Vision's player data: part of the player's protocol, no
// secret and no setting.
inline constexpr const char* kAmebaPlayerDataKey = "VisionPlayer2009";
// mixi's video pages, and its own pages with the log-in form. Both lie in the site domain
// "mixi.jp", which the log-in cookie names, so that the log-in serves the video pages.
inline constexpr const char* kMixiVideoHost = "video.mixi.jp";
inline constexpr const char* kMixiHost = "mixi.jp";
// niconico's hosts all lie in its site domain "nicovideo.jp", which its log-in cookie names, so
// that one log-in serves every one of them. The videos' watch pages and information APIs, and
// the live broadcasts' pages:
inline constexpr const char* kNicoVideoHost = "www.nicovideo.jp";
inline constexpr const char* kNicoLiveHost = "live.nicovideo.jp";
// The log-in form, over https.
inline constexpr const char* kNicoSecureHost = "secure.nicovideo.jp";
// The site's player, the referrer of media requests.
inline constexpr const char* kNicoResourceHost = "res.nicovideo.jp";
// The scripts of embedded players.
inline constexpr const char* kNicoEmbedHost = "ext.nicovideo.jp";
inline constexpr const char* kNicoCommunityIconHost = "icon.nicovideo.jp";
// niconico live's API: the player status of a broadcast and the keys of its past comments.
inline constexpr const char* kNicoLiveApiHost = "watch.live.nicovideo.jp";
inline constexpr const char* kLumicastWebHost = "www.lumicast.tv";
// Lumicast's pictures and scripts, among them its site icon.
inline constexpr const char* kLumicastStaticHost = "static.lumicast.tv";
// Lumicast's AMF gateway: the remoting calls of recorded videos and the live stream look-ups.
inline constexpr const char* kLumicastGatewayHost = "gateway.lumicast.tv";
// Second-level domains: the patterns accept any sub-domain before them.
inline constexpr const char* kYourFileHostDomain = "yourfilehost.com";
inline constexpr const char* kYoutubeDomain = "youtube.com";
// The watch pages that embedded players are turned into, and the thumbnail images.
inline constexpr const char* kYoutubeWatchHost = "www.youtube.com";
inline constexpr const char* kYoutubeThumbnailHost = "img.youtube.com";
// Google's search pages for Japan, and its main host, which serves its site icon.
inline constexpr const char* kGoogleSearchHost = "www.google.co.jp";
inline constexpr const char* kGoogleHost = "www.google.com";
// Our own web server: the newest version's number ("/orbitclip3/update/update.txt") and the page
// to download it from. There is none yet, so both lie in the reserved ".example" domain.
inline constexpr const char* kUpdateHost = "update.orbitclip3.example";
inline constexpr const char* kDownloadPageUrl = "http://www.orbitclip3.example/download/";

// The host as a regular expression that matches only itself: every dot escaped. Some site
// patterns keep their dots unescaped on purpose and use the plain name.
inline std::string EscapeDots(std::string_view host) {
    std::string pattern;
    for (const char c : host) {
        if (c == '.') pattern += '\\';
        pattern += c;
    }
    return pattern;
}

}  // namespace sitehosts
