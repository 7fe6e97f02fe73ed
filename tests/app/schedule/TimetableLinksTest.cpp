/*
 * Runs three link functions over tables of addresses paired with the expected answer. Two of them
 * cut an id out of a programme link and yield no value for an address they refuse, while the third
 * says whether an address is a discovery page. The tables hold near misses beside good links, so
 * matching that grows looser or stricter shows up as a failing row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/schedule/TimetableLinks.h"

namespace {

// Length of the repeated runs; a matcher that recurses for each character it reads could exhaust
// its stack on them.
constexpr std::size_t kLong = 100000;

TEST(TimetableLinksTest, NiconicoProgrammeLinks) {
    // The "lv" prefix is optional, as the row of sevens shows, and "/" or "?" ends the id, but a
    // line break makes the whole link fail. Letter case and scheme count.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"http://live.nicovideo.jp/watch/lv100", "lv100"},
        {"http://live.nicovideo.jp/gate/lv100?ref=tt#x", "lv100"},
        {"http://live.nicovideo.jp/watch/lv9/", "lv9"},
        {"http://live.nicovideo.jp/watch/" + std::string(kLong, '7'), std::string(kLong, '7')},
        {"http://live.nicovideo.jp/watch/lv1?" + std::string(kLong, 'a'), "lv1"},
        {"http://live.nicovideo.jp/watch/lv1\nx", std::nullopt},
        {"http://live.nicovideo.jp/watch/", std::nullopt},
        {"http://live.nicovideo.jp/watch/LV1", std::nullopt},
        {"http://live.nicovideo.jp/Watch/lv1", std::nullopt},
        {"http://live.nicovideo.jp/search/lv1", std::nullopt},
        {"http://liveXnicovideo.jp/watch/lv1", std::nullopt},
        {"https://live.nicovideo.jp/watch/lv1", std::nullopt},
        {"http://live.nicovideo.jp/" + std::string(kLong, 'w'), std::nullopt},
    };
    for (const auto& [url, id] : cases) EXPECT_EQ(NicoliveProgrammeId(url), id) << url.substr(0, 60);
}

TEST(TimetableLinksTest, LumicastProgrammeLinks) {
    // The digits stay text: "0012" keeps its zeros, and the run of nines would fit no built-in
    // integer.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"lumicast:0", "0"},
        {"lumicast:0012", "0012"},
        {"lumicast:" + std::string(kLong, '9'), std::string(kLong, '9')},
        {"lumicast:", std::nullopt},
        {"lumicast:1a", std::nullopt},
        {"lumicast:-1", std::nullopt},
        {"lumicast:1\n", std::nullopt},
        {"Lumicast:1", std::nullopt},
        {"xlumicast:1", std::nullopt},
    };
    for (const auto& [url, digits] : cases) {
        const std::optional<std::string_view> found = LumicastProgrammeDigits(url);
        EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, digits) << url.substr(0, 60);
    }
}

TEST(TimetableLinksTest, LumicastDiscoveryPages) {
    // Another character may stand for a dot of the host, so "wwwXlumicast-tv" passes, but a line
    // break there or after the path is refused.
    const std::pair<std::string, bool> cases[] = {
        {"http://www.lumicast.tv/discovery/event/all?filter=featured", true},
        {"http://www.lumicast.tv/discovery/event", true},
        {"http://wwwXlumicast-tv/discovery/event/live", true},
        {"http://www.lumicast.tv/discovery/event/" + std::string(kLong, 'x'), true},
        {"http://www.lumicast.tv/discovery/event/\r", false},
        {"http://www\nlumicast.tv/discovery/event", false},
        {"http://www.lumicast.tv/discovery/", false},
        {"http://www.lumicast.tv/event/e1", false},
        {"https://www.lumicast.tv/discovery/event", false},
        {"http://www.lumicast.t", false},
    };
    for (const auto& [url, discovery] : cases) EXPECT_EQ(IsLumicastDiscoveryUrl(url), discovery) << url.substr(0, 60);
}

}  // namespace
