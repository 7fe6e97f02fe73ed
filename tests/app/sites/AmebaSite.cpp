/*
 * Builds scrambled player data for test pages and scripts the fixture server's answer for the
 * movie's media.
 */
#include "tests/app/sites/AmebaSite.h"

#include "app/sites/AmebaDownloader.h"
#include "common/SiteHosts.h"

namespace amebatest {

std::string Scramble(const std::string& plain) {
    constexpr std::string_view alphabet = TAmebaDecrypter::Alphabet;
    constexpr std::string_view key = sitehosts::kAmebaPlayerDataKey;
    std::string scrambled;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const std::size_t index = alphabet.find(plain[i]);
        // Shifts by the key character's index in the alphabet, wrapping at its end; a character
        // outside the alphabet stays but still uses up a key position.
        scrambled += index == std::string_view::npos
                         ? plain[i]
                         : alphabet[(index + alphabet.find(key[i % key.size()])) % alphabet.size()];
    }
    return scrambled;
}

void ServeAmebaSite(FixtureWebServer& web, const std::string& media) {
    web.Script("ms1.vision.ameba.jp", "/flv/2010/06/harbor.flv", FixtureAnswer::Text(media, 200, "video/x-flv"));
}

}  // namespace amebatest
