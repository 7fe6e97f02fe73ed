#pragma once

#include <string>

#include "tests/support/FixtureWebServer.h"

// Ameba Vision as the fixture web server plays it, over the files of tests/fixtures/web: the watch
// page and detail answer of movie 712304 on the video host, whose player data name the media
// kMediaUrl on the player-script host ms1.vision.ameba.jp and the thumbnail kThumbnailUrl on its
// twin vi1.vision.ameba.jp; the embeddable player's script on its own host.
namespace amebatest {

inline constexpr const char* kWatchUrl = "http://vision.ameba.jp/watch.do?movie=712304";
inline constexpr const char* kMediaUrl = "http://ms1.vision.ameba.jp/flv/2010/06/harbor.flv";
inline constexpr const char* kThumbnailUrl = "http://vi1.vision.ameba.jp/jpg/2010/06/harbor_4.jpg";
inline constexpr const char* kTitle = "夜の港と灯台";
// The player data of the fixture's movie, plain.
inline constexpr const char* kPlayerData = "fflv:2010:06:harbor.flv/m712304";

// The site's scrambling of player data: the inverse of the downloader's de-scrambling.
std::string Scramble(const std::string& plain);

// Serves `media` at kMediaUrl.
void ServeAmebaSite(FixtureWebServer& web, const std::string& media = std::string(80000, 'a'));

}  // namespace amebatest
