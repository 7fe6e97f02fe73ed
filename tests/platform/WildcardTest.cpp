/*
 * Runs a table of patterns and file names through MatchesWildcard to pin the Windows meaning of
 * "*", "?" and a trailing ".*" or ".", combined with case-sensitive names.
 */
#include <gtest/gtest.h>

#include "platform/fs/Wildcard.h"

namespace {

TEST(WildcardTest, WindowsRules) {
    const struct {
        const wchar_t* pattern;
        const wchar_t* name;
        bool matches;
    } cases[] = {
        {L"*.*", L"clip.flv", true},
        {L"*.*", L"README", true},  // no dot needed
        {L"*.*", L".profile", true},
        {L"*", L"a.b.c", true},
        {L"*.flv", L"clip.flv", true},
        {L"*.flv", L"clip.part1.flv", true},
        {L"*.flv", L"clip.flv.txt", false},
        {L"*.flv", L"clipflv", false},
        {L"clip.*", L"clip", true},  // the base name alone
        {L"clip.*", L"clip.flv", true},
        {L"clip.*", L"clip.tar.gz", true},
        {L"clip.*", L"clip(1).flv", false},
        {L"clip.*", L"clipx", false},
        {L"0a1b2c3d*.*", L"0a1b2c3d.mp4", true},
        {L"0a1b2c3d*.*", L"0a1b2c3d-2.mp4", true},
        {L"0a1b2c3d*.*", L"0a1b2c3", false},
        {L"*.", L"README", true},  // names without a dot
        {L"*.", L"clip.flv", false},
        {L"?.txt", L"a.txt", true},
        {L"?.txt", L".txt", true},  // "?" matches nothing at a dot
        {L"?.txt", L"ab.txt", false},
        {L"TEMP????", L"TEMP0000", true},
        {L"TEMP????", L"TEMP00", true},  // nor at the end
        {L"TEMP????", L"TEMP00000", false},
        {L"Clip.*", L"clip.flv", false},   // case-sensitive, as Linux names are
        {L"[ab].txt", L"[ab].txt", true},  // no other special characters
        {L"[ab].txt", L"a.txt", false},
        {L"新しい*", L"新しいフォルダ(3)", true},
    };
    for (const auto& c : cases) {
        // The function takes the name first and the pattern second, the reverse of the table's
        // columns. Both are wide strings, so PrintToString turns them into text that the narrow
        // failure stream can show.
        EXPECT_EQ(platform::MatchesWildcard(c.name, c.pattern), c.matches)
            << testing::PrintToString(std::wstring(c.pattern)) << " on "
            << testing::PrintToString(std::wstring(c.name));
    }
}

}  // namespace
