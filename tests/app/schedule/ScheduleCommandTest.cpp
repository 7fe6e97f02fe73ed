/*
 * Pins down the text form of a search's parameters and the rule that picks a search's next run.
 * The command tests go through tables of texts and maps, first as exact inverses of each other,
 * then with loose texts that are only decoded. The CalcNextExecution tests set the clock, fill in
 * a row's week flag and start time, and look at what the call leaves in next_execution and
 * enabled.
 */
#include <gtest/gtest.h>

#include "app/schedule/ScheduleCommand.h"
#include "tests/support/ManualClock.h"

namespace {

TEST(ScheduleCommandTest, MapsEncodeInKeyOrderWithEscapedValues) {
    // Each pair has to hold in both directions. Keys come out sorted, so B and A are written as A,
    // B. In a value ";" and "\" get a backslash, while "=" stays bare because decoding splits at
    // the first one: a;b\c=d becomes a\;b\\c=d.
    const struct {
        TScheduleCommandParams params;
        std::wstring text;
    } cases[] = {
        {{}, L""},
        {{{L"B", L"1"}, {L"A", L"x;y"}}, L"A=x\\;y;B=1;"},
        {{{L"Query", L"a;b\\c=d"}}, L"Query=a\\;b\\\\c=d;"},
        {{{L"", L""}}, L"=;"},
        {{{L"Tag", L"猫 🐈"}}, L"Tag=猫 🐈;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeScheduleCommand(c.params), c.text);
        TScheduleCommandParams decoded;
        DecodeScheduleCommand(c.text, decoded);
        EXPECT_EQ(decoded, c.params) << "the inverse for " << c.text.size() << " characters";
    }
}

TEST(ScheduleCommandTest, DecodingTakesWhatItemsItFinds) {
    const struct {
        std::wstring text;
        TScheduleCommandParams params;
    } cases[] = {
        {L"k=v", {{L"k", L"v"}}},                // no final ";"
        {L"k=v;;", {{L"k", L"v"}, {L"", L""}}},  // an empty item stores the empty key
        {L"flag;", {{L"flag", L""}}},            // no "="
        {L"k=a\\xb;", {{L"k", L"ab"}}},          // a backslash before an ordinary character
        {L"k=1;k=2;", {{L"k", L"2"}}},           // the later item wins
        {L"k=v\\", {{L"k", L"v"}}},              // a backslash at the very end
        {L"k=a=b;", {{L"k", L"a=b"}}},           // only the first "=" splits
        {L"a\\;b=c;", {{L"a;b", L"c"}}},         // an escaped ";" in a key
    };
    for (const auto& c : cases) {
        TScheduleCommandParams decoded;
        DecodeScheduleCommand(c.text, decoded);
        EXPECT_EQ(decoded, c.params) << "text of " << c.text.size() << " characters";
    }
}

TEST(ScheduleCommandTest, DecodingAddsToTheGivenMap) {
    TScheduleCommandParams params{{L"keep", L"1"}, {L"k", L"old"}};
    DecodeScheduleCommand(L"k=new;", params);
    EXPECT_EQ(params, (TScheduleCommandParams{{L"keep", L"1"}, {L"k", L"new"}}));
}

TEST(ScheduleCommandTest, SplitAndEscape) {
    EXPECT_EQ(SplitScheduleCommandPair(L"a=b=c"), std::make_pair(std::wstring(L"a"), std::wstring(L"b=c")));
    EXPECT_EQ(SplitScheduleCommandPair(L"alone"), std::make_pair(std::wstring(L"alone"), std::wstring()));
    EXPECT_EQ(EscapeScheduleCommandText(L"a;b\\c=d"), L"a\\;b\\\\c=d");
}

// A TDateTime counts days with the time as the fraction, so the two parts can be added: 06:00 puts
// 0.25 on top of the date's whole number.
TDateTime At(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0) {
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, ms);
}

// Now is Sunday 2015-02-01 09:30:05.499 (the clock's default).
TEST(CalcNextExecutionTest, TheNextFlaggedDayAtTheStartTime) {
    ManualClock clock;
    // The flag's first character stands for Sunday, which is today. Today counts only while the
    // start time is still ahead: at 09:00 "1111111" moves on to Monday the 2nd, but "1" has no
    // other day and waits until the 8th.
    const struct {
        const wchar_t* weekFlag;
        TDateTime startTime;
        TDateTime next;
    } cases[] = {
        {L"1", EncodeTime(10, 0, 0, 0), At(2015, 2, 1, 10, 0)},            // later today
        {L"1", EncodeTime(9, 0, 0, 0), At(2015, 2, 8, 9, 0)},              // passed: next week
        {L"1", EncodeTime(9, 30, 5, 499), At(2015, 2, 8, 9, 30, 5, 499)},  // exactly now has passed
        {L"1", EncodeTime(9, 30, 5, 500), At(2015, 2, 1, 9, 30, 5, 500)},
        {L"0100000", EncodeTime(8, 0, 0, 0), At(2015, 2, 2, 8, 0)},                  // Monday
        {L"0000001", EncodeTime(23, 59, 59, 999), At(2015, 2, 7, 23, 59, 59, 999)},  // Saturday
        {L"1111111", EncodeTime(9, 0, 0, 0), At(2015, 2, 2, 9, 0)},
        {L"01", EncodeTime(0, 0, 0, 0), At(2015, 2, 2, 0, 0)},       // short flags pad with "0"
        {L"x1yyyyy", EncodeTime(6, 0, 0, 0), At(2015, 2, 2, 6, 0)},  // only "1" counts
        {L"00000001", EncodeTime(6, 0, 0, 0), 0},                    // the eighth character is no day
        {L"10000001", EncodeTime(6, 0, 0, 0), At(2015, 2, 8, 6, 0)},
        {L"1", At(1999, 12, 31, 18, 15), At(2015, 2, 1, 18, 15)},  // the date part is not used
    };
    for (const auto& c : cases) {
        for (const bool enabled : {true, false}) {
            TScheduleTableRow row;
            row.week_flag = c.weekFlag;
            row.start_time = c.startTime;
            row.enabled = enabled;
            // A marker the call has to replace: even "00000001", which flags none of the seven
            // days, leaves 0 here and not 123.
            row.next_execution = 123;
            CalcNextExecution(row);
            // Compared in whole milliseconds, since sums of day fractions can differ in their last
            // bits for the same moment.
            EXPECT_EQ(DateTimeToMilliseconds(row.next_execution), DateTimeToMilliseconds(c.next)) << c.weekFlag;
            EXPECT_EQ(row.enabled, enabled) << "a flag with a \"1\" leaves enabled as it is";
        }
    }
}

TEST(CalcNextExecutionTest, NoFlaggedDayDisablesTheSearchAndKeepsItsTime) {
    ManualClock clock;
    for (const wchar_t* flags : {L"0000000", L"", L"0"}) {
        TScheduleTableRow row;
        row.week_flag = flags;
        row.enabled = true;
        // Unlike "00000001" above, a flag with no "1" at all leaves the old time standing.
        row.next_execution = 123.5;
        CalcNextExecution(row);
        EXPECT_FALSE(row.enabled) << flags;
        EXPECT_EQ(row.next_execution.Val, 123.5);
    }
}

}  // namespace
