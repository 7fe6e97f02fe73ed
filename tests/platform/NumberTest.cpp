/*
 * Checks that ParseNumber gives a value only if the whole text is a number that fits the requested
 * type, for narrow and for wide text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/text/Number.h"

namespace {

using platform::ParseNumber;

TEST(NumberTest, OnlyAWholeTextIsANumber) {
    // 9223372036854775808 is one above INT64_MAX and refused, while the same digits after a minus
    // sign are INT64_MIN and accepted.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"0", 0},
        {"-42", -42},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"12a", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseNumber<std::int64_t>(text), expected) << text;
    // The limits follow the requested type: 65536 is one more than 16 bits hold.
    EXPECT_EQ(ParseNumber<std::uint16_t>("65536"), std::nullopt);
    EXPECT_EQ(ParseNumber<unsigned>("-1"), std::nullopt);
    EXPECT_EQ(ParseNumber<float>("29.97"), 29.97f);
}

TEST(NumberTest, WideTextCountsOnlyAsciiDigits) {
    EXPECT_EQ(ParseNumber<std::uint64_t>(L"18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(ParseNumber<std::int64_t>(L"-5"), -5);
    // Full-width digits, and characters whose low byte is an ASCII digit, are no digits.
    for (const wchar_t* text : {L"\uFF11", L"1\u0131", L"\U00010031", L"\u0660"}) {
        // Cut to one byte, U+0131 and U+10031 would both be 0x31, the digit 1.
        EXPECT_EQ(ParseNumber<std::uint64_t>(text), std::nullopt) << static_cast<int>(text[0]);
    }
}

}  // namespace
