#pragma once

#include <string>

#include "tests/support/FixtureWebServer.h"

// YourFileHost as the fixture web server plays it, over the files of tests/fixtures/web: the media
// page of harbor.flv, whose player names the configuration answer, which names the thumbnail and
// the media on the media host.
namespace yourfilehosttest {

inline constexpr const char* kPageUrl = "http://www.yourfilehost.com/media.php?cat=video&file=harbor.flv";
// The player's address as the page writes it: every later request's referrer.
inline constexpr const char* kPlayerUrl =
    "http://www.yourfilehost.com/flash/player.swf?video=http%3A%2F%2Fwww.yourfilehost.com%2F"
    "video-embed-code-new.php%3Fvideo%3Dharbor.flv%26cid%3D3d5e";
inline constexpr const char* kConfigPath = "/video-embed-code-new.php";
inline constexpr const char* kThumbnailPath = "/thumbs/harbor.jpg";
inline constexpr const char* kMediaPath = "/videos/harbor.flv";
inline constexpr const char* kTitle = "夜の港と灯台";

// Serves `media` at the media address.
void ServeYourFileHostSite(FixtureWebServer& web, const std::string& media = std::string(70000, 'y'));

}  // namespace yourfilehosttest
