/*
 * Checks ParseMenuOrder against streams put together by the MenuOrderBytes helpers. Each test goes
 * through Parse, where an empty optional means the stream was refused and an empty vector means it
 * was accepted without entries. One test reads good streams, one moves the end of the data around
 * a name's terminator, and one damages a header or an entry.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/browser/MenuOrder.h"
#include "tests/app/browser/MenuOrderBytes.h"

namespace {

// Exactly the stream's bytes, so that AddressSanitizer reports any read past them.
std::optional<std::vector<TMenuOrderEntry>> Parse(const std::string& stream) {
    const std::vector<std::uint8_t> bytes(stream.begin(), stream.end());
    return ParseMenuOrder(bytes);
}

TEST(MenuOrderTest, ReadsEveryEntrysNameAndOrder) {
    const auto entries = Parse(
        MenuOrderStream(3, MenuOrderEntry(L"c.url", 1) + MenuOrderEntry(L"ニュース", -5) + MenuOrderEntry(L"", 7)));
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].Name, L"c.url");
    EXPECT_EQ((*entries)[0].Order, 1);
    EXPECT_EQ((*entries)[1].Name, L"ニュース");
    EXPECT_EQ((*entries)[1].Order, -5);
    EXPECT_EQ((*entries)[2].Name, L"");
    // Entries beyond the count are not read; no entries at all is a usable stream.
    EXPECT_EQ(Parse(MenuOrderStream(1, MenuOrderEntry(L"a", 0) + "\xFF"))->size(), 1u);
    EXPECT_TRUE(Parse(MenuOrderStream(0, ""))->empty());
}

TEST(MenuOrderTest, ANamesTerminatorMustEndBeforeTheLastByte) {
    // The stream ends with the name's last letter. Two zero bytes complete the terminator and are
    // still refused; a third byte behind it makes the name readable.
    const std::string unterminated = MenuOrderStream(1, UnterminatedMenuOrderEntry(L"Z.URL"));
    EXPECT_FALSE(Parse(unterminated));
    EXPECT_FALSE(Parse(unterminated + std::string(1, '\0')));
    EXPECT_FALSE(Parse(unterminated + std::string(2, '\0')));
    const auto entries = Parse(unterminated + std::string(3, '\0'));
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->at(0).Name, L"Z.URL");
}

TEST(MenuOrderTest, RefusesAnotherHeaderSmallEntriesAndReadsPastTheEnd) {
    const std::string good = MenuOrderEntry(L"a", 0);
    // Byte 12 is the low byte of the header's fourth word, normally 1. The cut entry keeps only
    // one byte of its block's offset.
    for (const auto& [what, stream] : std::vector<std::pair<const char*, std::string>>{
             {"no header", ""},
             {"a cut header", MenuOrderStream(0, "").substr(0, 19)},
             {"second word 3", MenuOrderStream(1, good, 3)},
             {"first word 9", "\x09" + MenuOrderStream(1, good).substr(1)},
             {"third word 0", MenuOrderStream(1, good).replace(12, 1, 1, '\0')},
             {"more entries than bytes", MenuOrderStream(0xFFFFFFFF, good + good)},
             {"a cut entry", MenuOrderStream(1, good.substr(0, good.size() - 7))},
         }) {
        EXPECT_FALSE(Parse(stream)) << what;
    }
    // A reader accepting size 0 would never move on, and this count would keep it there for about
    // four billion rounds.
    for (std::uint32_t size : {0u, 1u, 8u, 9u}) {
        std::string entry = good;
        entry.replace(0, 4, std::string{char(size), 0, 0, 0});
        EXPECT_FALSE(Parse(MenuOrderStream(0xFFFFFFFF, entry))) << "entry size " << size;
    }
}

}  // namespace
