/*
 * Checks the text of MakeGuidString, both from a GUID and from the fallback when none can be had.
 * Two tests replace the GUID source and must set it back to nullptr, or later calls would still
 * use it.
 */
#include <gtest/gtest.h>

#include <boost/regex.hpp>
#include <thread>

#include "app/foundation/GuidString.h"
#include "platform/crt/Rand.h"
#include "platform/text/Encoding.h"
#include "tests/support/ManualClock.h"

namespace {

TEST(GuidStringTest, AGuidIsThirtySixLowerCaseCharactersInFiveGroups) {
    const std::string guid = platform::WideToUtf8(MakeGuidString());
    EXPECT_TRUE(boost::regex_match(guid, boost::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << guid;
    EXPECT_NE(MakeGuidString(), MakeGuidString());
}

TEST(GuidStringTest, FieldsAreWrittenInTheirOrder) {
    SetGuidSourceForTesting([](TGuid& g) {
        g = {0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
        return true;
    });
    EXPECT_EQ(MakeGuidString(), L"0123abcd-4567-89ef-fedc-ba9876543210");
    SetGuidSourceForTesting(nullptr);
}

TEST(GuidStringTest, WithoutAGuidTheLocalTimeAndTheThreadsRandomNumberAreUsed) {
    ManualClock clock;  // 09:30:05.499 on 1 February 2015
    SetGuidSourceForTesting([](TGuid&) { return false; });
    std::wstring text;
    // The seed is set in a thread of its own, next to the call that draws from it.
    std::thread([&] {
        platform::CrtSrand(1);
        text = MakeGuidString();
    }).join();
    SetGuidSourceForTesting(nullptr);
    // Groups of 8, 6, 4 and 8 characters with 3 hyphens make 29; 499 milliseconds are 0x01f3.
    EXPECT_EQ(text.size(), 29u);
    // Seeded with 1, the first draw is (22695478 >> 16) & 0x7FFF = 0x15a.
    EXPECT_EQ(text, L"20150201-093005-01f3-0000015a");
}

}  // namespace
