/*
 * Feeds report lines to a TRecParser and checks what they leave behind in its file list, Size and
 * Time. A test parses its lines in order on one parser, because a file_path report fills the entry
 * that an earlier title report added. The cases run from quoting and number parsing to paths
 * outside the output folder and lines that are refused as a whole. Where a line is refused, the
 * tests look for values it would have changed, not for an error result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/tasks/RecParser.h"

using namespace std::string_literals;

namespace {

constexpr wchar_t kFolder[] = L"/rec/live";

// The parser is returned after the last line, so state carries from line to line. A line given as
// a plain pointer ends at its first NUL, so a line with a NUL inside has to go to ParseLine as a
// std::wstring.
TRecParser Parse(std::initializer_list<const wchar_t*> lines, const std::wstring& folder = kFolder) {
    TRecParser parser(folder);
    for (const wchar_t* line : lines) parser.ParseLine(line);
    return parser;
}

TEST(RecParserTest, TitlesKeepWhatTheQuotesHold) {
    struct Case {
        const wchar_t* line;
        std::vector<std::wstring> titles;
    };
    // The "!" must be a token of its own at the very start: neither "!title:x" nor " ! title:x"
    // gives a title. Tokens that are no known key are passed over, as in "! x title:y", and keys
    // are case-sensitive. In the raw literals a backslash is sent as it stands, so the line holds
    // a backslash and an "n" where the expected title holds a real line feed.
    const Case cases[] = {
        {LR"(! title:"My Show")", {L"My Show"}},
        {LR"(! title:"Live: part 1")", {L"Live: part 1"}},
        {LR"(! title:"Say \"hi\"")", {L"Say \"hi\""}},
        {LR"(! title:"a\\b")", {L"a\\b"}},
        {LR"(! title:"two\nlines")", {L"two\nlines"}},
        {LR"(! title:"番組")", {L"番組"}},
        {LR"(! title:a\ b\:c)", {L"a b:c"}},
        {L"! title:", {L""}},  // a separator at the end gives one more, empty token
        {L"! title", {L""}},   // a key as the last token gets an empty value
        {L"!title:x", {}},     // "!title" is one token and no key
        {L" ! title:x", {}},
        {L"タイトル: x", {}},
        {L"", {}},
        {L"! Title:x", {}},
        {L"! x title:y", {L"y"}},
    };
    for (const Case& c : cases) {
        const TRecParser parser = Parse({c.line});
        std::vector<std::wstring> titles;
        for (const TDownloadedFileInfo& file : parser.Files) {
            titles.push_back(file.Title);
            EXPECT_TRUE(file.FullPath.empty() && file.Folder.empty() && file.BaseName.empty() && file.Note.empty());
        }
        EXPECT_EQ(titles, c.titles) << c.line;
    }
}

TEST(RecParserTest, ProgressLinesSetSizeAndTime) {
    struct Case {
        const wchar_t* line;
        std::uint64_t size;
        const wchar_t* time;
    };
    // A size counts only if the whole value is a number that fits 64 bits. 18446744073709551615 is
    // the largest one; one more gives 0 instead of wrapping. Time is kept as text, so "-20" comes
    // through unchanged.
    const Case cases[] = {
        {L"! size:123 time:4567", 123, L"4567"},
        {L"! size:12a time:4567", 0, L"4567"},
        {LR"(! size:" 123" time:1)", 0, L"1"},
        {L"! size: time:9", 0, L"9"},
        {L"! size:5000000000 time:3725000", 5000000000, L"3725000"},
        {L"! size:18446744073709551615 time:0", 18446744073709551615ULL, L"0"},
        {L"! size:18446744073709551616 time:0", 0, L"0"},
        {L"! size:-1 time:-20", 0, L"-20"},
    };
    for (const Case& c : cases) {
        const TRecParser parser = Parse({c.line});
        EXPECT_EQ(parser.Size, c.size) << c.line;
        EXPECT_EQ(parser.Time, c.time) << c.line;
    }

    // Later reports replace earlier ones, and a line without the "!" leaves both values alone.
    const TRecParser later = Parse({L"! size:10 time:100", L"! size:20 time:200", L"log line"});
    EXPECT_EQ(later.Size, 20u);
    EXPECT_EQ(later.Time, L"200");
}

TEST(RecParserTest, APathFillsTheLastFile) {
    const TRecParser parser =
        Parse({LR"(! title:"first")", LR"(! title:"second")", LR"(! file_path:"/rec/live/Show(1).flv")"});
    ASSERT_EQ(parser.Files.size(), 2u);
    // The earlier entry stays without a path: each title adds an entry, and a path goes to the
    // newest one.
    EXPECT_EQ(parser.Files[0], (TDownloadedFileInfo{L"", L"", L"", L"", L"first"}));
    // The fields are folder, base name, full path, note and title. The folder keeps its trailing
    // "/", and the base name loses ".flv".
    EXPECT_EQ(parser.Files[1],
              (TDownloadedFileInfo{L"/rec/live/", L"Show(1)", L"/rec/live/Show(1).flv", L"", L"second"}));
    EXPECT_EQ(parser.GetTitle(), L"second");

    // Backslashes are doubled by the recorder; a folder with a trailing "/" is the same folder.
    const TRecParser escaped =
        Parse({LR"(! title:"a")", LR"(! file_path:"/rec/my\\dir/a \"b\": c.flv")"}, L"/rec/my\\dir/");
    ASSERT_EQ(escaped.Files.size(), 1u);
    EXPECT_EQ(escaped.Files[0].FullPath, L"/rec/my\\dir/a \"b\": c.flv");
    EXPECT_EQ(escaped.Files[0].Folder, L"/rec/my\\dir/");
    EXPECT_EQ(escaped.Files[0].BaseName, L"a \"b\": c");

    // Any number of trailing slashes on the folder gives the same prefix, "/rec/live/".
    for (const wchar_t* folder : {L"/rec/live//", L"/rec/live"}) {
        const TRecParser parser = Parse({LR"(! title:"x")", LR"(! file_path:"/rec/live/x.flv")"}, folder);
        EXPECT_EQ(parser.Files.at(0).FullPath, L"/rec/live/x.flv") << folder;
    }
    // The root is the edge case of that trimming: its prefix must still be a single "/".
    const TRecParser root = Parse({LR"(! title:"x")", LR"(! file_path:"/x.flv")"}, L"/");
    EXPECT_EQ(root.Files.at(0).FullPath, L"/x.flv");

    EXPECT_TRUE(Parse({LR"(! file_path:"/rec/live/x.flv")"}).Files.empty()) << "no title yet";
    EXPECT_EQ(TRecParser(kFolder).GetTitle(), L"");
}

TEST(RecParserTest, APathOutsideTheOutputFolderIsRefusedWithItsLine) {
    // The comparison has to include the slash after the folder: "/rec/lively/x.flv" begins with
    // "/rec/live" but not with "/rec/live/". The s suffix keeps the characters after an embedded
    // NUL, which a plain literal would lose on conversion.
    const std::wstring refused[] = {
        L"/etc/passwd",
        L"/rec/live/../x.flv",
        L"/rec/live/sub/x.flv",
        L"/rec/live/",
        L"/rec/live/.",
        L"/rec/live/..",
        L"/rec/lively/x.flv",
        L"x.flv",
        L"",
        L"/rec/live//x.flv",
        L"/rec/live",
        // Cut at their NUL, as the file system reads them, they name the folder or its parent.
        L"/rec/live/\0"s,
        L"/rec/live/..\0x"s,
        L"/rec/live/x\0.flv"s,
    };
    for (const std::wstring& path : refused) {
        TRecParser parser(kFolder);
        parser.ParseLine(LR"(! title:"t")");
        // Gives Size and Time known values, 7 and 70, so that a 99 taken from the refused line
        // would show.
        parser.ParseLine(L"! size:7 time:70");
        // The size stands before the path and the time after it, so applying the line in part, on
        // either side, would be noticed. Appending the path as a std::wstring keeps its NULs.
        std::wstring line = L"! size:99 file_path:\"";
        line += path;
        line += L"\" time:99";
        parser.ParseLine(line);
        ASSERT_EQ(parser.Files.size(), 1u);
        EXPECT_TRUE(parser.Files[0].FullPath.empty()) << line;
        EXPECT_EQ(parser.Size, 7u) << "nothing of the line is applied: " << line;
        EXPECT_EQ(parser.Time, L"70") << line;
    }
}

TEST(RecParserTest, ALineTheTokenizerRefusesChangesNothing) {
    // The size comes before the broken title, so a parser that applied values while still reading
    // tokens would leave 5 here.
    const wchar_t* const broken[] = {
        L"! size:5 title:a\\",   // a backslash at the end
        L"! size:5 title:a\\x",  // an escape the recorder never writes
        L"! size:5 title:\"a\\t\"",
    };
    for (const wchar_t* line : broken) {
        TRecParser parser(kFolder);
        parser.ParseLine(line);
        EXPECT_EQ(parser.Size, 0u) << line;
        EXPECT_TRUE(parser.Files.empty()) << line;
    }
}

}  // namespace
