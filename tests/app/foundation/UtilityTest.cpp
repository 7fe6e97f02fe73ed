/*
 * Covers free helper functions: number texts, recognising live URLs, scaling by screen resolution,
 * writing shortcut files, and questions about version and volumes. Tables of cases carry much of
 * it. TMPDIR must be set, since its value goes straight into a string and the shortcut test writes
 * its files there. The scaling test changes a screen setting that outlives it, so it has to put
 * the value back.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <boost/regex.hpp>
#include <cstdio>
#include <cstdlib>

#include "app/foundation/Utility.h"
#include "common/SiteHosts.h"
#include "platform/ui/Screen.h"
#include "tests/support/ScratchFolder.h"

namespace {

TEST(UtilityTest, ByteCountTexts) {
    // Kilobytes round up: 1025 bytes give 2 KB. The largest 64-bit value must give 2^54 KB, which
    // rules out rounding by first adding 1023 to the byte count, as that sum would overflow.
    const std::pair<std::uint64_t, const char*> kilo[] = {
        {0, "0 KB"},
        {1, "1 KB"},
        {1024, "1 KB"},
        {1025, "2 KB"},
        {1234567890, "1,205,633 KB"},
        {5000000000000ULL, "4,882,812,500 KB"},
        {18446744073709551615ULL, "18,014,398,509,481,984 KB"},
    };
    for (const auto& [bytes, text] : kilo) EXPECT_EQ(FormatKiloBytes(bytes), AnsiString(text)) << bytes;
    // Megabytes round down instead: 1 byte gives 0 and 1048577 bytes still give 1.
    const std::pair<std::uint64_t, const char*> mega[] = {
        {1, "0 MB"},
        {1048576, "1 MB"},
        {1048577, "1 MB"},
        {2147483648ULL, "2,048 MB"},
    };
    for (const auto& [bytes, text] : mega) EXPECT_EQ(FormatMegaBytes(bytes), AnsiString(text)) << bytes;
}

TEST(UtilityTest, ThousandsSeparators) {
    // A comma needs a digit before it, so "123456" gets one comma and none in front.
    const std::pair<const char*, const char*> cases[] = {
        {"1234567", "1,234,567"}, {"123456", "123,456"}, {"1000", "1,000"}, {"100", "100"}, {"12", "12"}, {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(InsertThousandsSeparators(AnsiString(in)), AnsiString(out)) << in;
}

TEST(UtilityTest, FormatStringHasNoLengthLimit) {
    EXPECT_EQ(FormatString("%s-%04d", "a", 7), AnsiString("a-0007"));
    EXPECT_EQ(FormatString("%s", std::string(5000, 'z')).size(), 5000u);
}

TEST(UtilityTest, LiveUrls) {
    const std::string nico = std::string("http://") + sitehosts::kNicoLiveHost;
    const std::string lumi = std::string("http://") + sitehosts::kLumicastWebHost;
    // With its dots replaced, the host is a different name that still fits a pattern in which "."
    // matches any character. The two functions answer differently for it.
    std::string dotless = nico;
    for (char& c : dotless) {
        if (c == '.') c = 'x';
    }
    struct Case {
        std::string url;
        bool live, nicolive;
    };
    const Case cases[] = {
        {nico + "/watch/lv123", true, true},
        {nico + "/watch/", false, false},
        {"https://" + std::string(sitehosts::kNicoLiveHost) + "/watch/lv123", false, false},
        {dotless + "/watch/lv1", false, true},
        {lumi + "/channel/abc", true, false},
        {lumi + "/a/b/channel/abc", true, false},
        {lumi + "/channel/", false, false},
        {lumi + "/recorded/123", false, false},
        {"https://" + std::string(sitehosts::kLumicastWebHost) + "/channel/abc", false, false},
        {"xx" + nico + "/watch/lv1", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsLiveUrl(c.url), c.live) << c.url;
        EXPECT_EQ(IsNicoliveUrl(c.url), c.nicolive) << c.url;
    }
}

TEST(UtilityTest, ScaleForDpiFollowsTheScreen) {
    EXPECT_FLOAT_EQ(ScaleForDpi(150), 150);
    // The factor is the pixels per inch divided by 96: 150 * 144 / 96 = 225, and below 100 * 120 /
    // 96 = 125.
    platform::SetScreenPixelsPerInch(144);
    EXPECT_FLOAT_EQ(ScaleForDpi(150), 225);
    platform::SetScreenPixelsPerInch(120);
    EXPECT_FLOAT_EQ(ScaleForDpi(100), 125);
    platform::SetScreenPixelsPerInch(96);
}

TEST(UtilityTest, InternetShortcuts) {
    const std::string folder = std::getenv("TMPDIR");
    // Widening char by char gives the right path for an ASCII folder name.
    const std::wstring path = std::wstring(folder.begin(), folder.end()) + L"/site.url";
    const std::string narrowPath = folder + "/site.url";

    EXPECT_TRUE(CreateInternetShortcut(path, L"https://example.com/a?b=1"));
    EXPECT_EQ(ReadTextFile(narrowPath), "[InternetShortcut]\r\nURL=https://example.com/a?b=1\r\n");
    EXPECT_TRUE(CreateInternetShortcut(path, L"www.example.com/日本"));
    EXPECT_EQ(ReadTextFile(narrowPath), "[InternetShortcut]\r\nURL=http://www.example.com/日本\r\n");
    const struct {
        const wchar_t* url;
        const char* written;
    } schemes[] = {
        {L"mailto:a@b.c", "mailto:a@b.c"},
        {L"ftp://files.example.com/", "ftp://files.example.com/"},
        {L"svn+ssh.2-x:repo", "svn+ssh.2-x:repo"},
        {L"2ch:thread", "http://2ch:thread"},  // a scheme starts with a letter
        {L"a/b:c", "http://a/b:c"},            // "/" is no scheme character
        {L":no-scheme", "http://:no-scheme"},
    };
    for (const auto& c : schemes) {
        EXPECT_TRUE(CreateInternetShortcut(path, c.url));
        EXPECT_EQ(ReadTextFile(narrowPath), "[InternetShortcut]\r\nURL=" + std::string(c.written) + "\r\n");
    }

    // The file of the last accepted shortcut has to go, or the check that refused ones write
    // nothing would read it.
    std::remove(narrowPath.c_str());
    EXPECT_FALSE(CreateInternetShortcut(path, L""));
    EXPECT_FALSE(CreateInternetShortcut(L"", L"http://x/"));
    // A line break in the URL would start a line of its own in the file, here a second key.
    EXPECT_FALSE(CreateInternetShortcut(path, L"http://x/\r\nIconFile=evil"));
    EXPECT_FALSE(CreateInternetShortcut(path, std::wstring(L"http://x/\0.evil", 15)));
    EXPECT_TRUE(ReadTextFile(narrowPath).empty()) << "a refused shortcut writes nothing";

    const std::string victim = folder + "/victim";
    WriteTextFile(victim, "precious");
    // symlink fails when the name is taken, so this step relies on the removal above and on the
    // refusals having created no file.
    ASSERT_EQ(symlink(victim.c_str(), narrowPath.c_str()), 0);
    EXPECT_FALSE(CreateInternetShortcut(path, L"http://x/"));
    EXPECT_EQ(ReadTextFile(victim), "precious") << "a link planted under the name is not followed";
    std::remove(narrowPath.c_str());
    EXPECT_FALSE(CreateInternetShortcut(path + L".missing/x.url", L"http://x/"));
}

TEST(UtilityTest, VersionAndVolumes) {
    EXPECT_TRUE(boost::regex_match(std::string(GetModuleFileVersion()), boost::regex(R"(\d+\.\d+\.\d+\.\d+)")));
    EXPECT_TRUE(IsVistaOrLater());
    EXPECT_FALSE(IsFatVolume(AnsiString(std::getenv("TMPDIR"))));
    EXPECT_FALSE(IsFatVolume(AnsiString("/no/such/folder")));
}

}  // namespace
