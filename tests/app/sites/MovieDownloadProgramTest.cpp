#include <gtest/gtest.h>

#include "tests/lumicast/LumicastService.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ScratchFolder.h"

namespace {

// The lines of `output` that start with `prefix`, without it.
std::vector<std::string> LinesStartingWith(const std::string& output, const std::string& prefix) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.starts_with(prefix)) lines.push_back(line.substr(prefix.size()));
        start = end + 1;
    }
    return lines;
}

TEST(MovieDownloadProgramTest, DownloadsAFixtureVideoAndPrintsTheThreadsReports) {
    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes(web.Routes());
    const std::string media(150000, 'm');
    web.Script("v1.lscache1.c.youtube.com", "/videoplayback", FixtureAnswer::Text(media, 200, "video/x-flv"));
    ScratchFolder scratch;
    const std::string url = "http://www.youtube.com/watch?v=Lh0use-_9Q";

    const ProgramResult run = RunProgram({MOVIE_DOWNLOAD, url, scratch / "videos"});

    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(
        LinesStartingWith(run.output, "log: "),
        (std::vector<std::string>{url + " からのダウンロードを開始します...", "ダウンロード完了 (150000 バイト)"}));
    const auto progress = LinesStartingWith(run.output, "progress: ");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), "150000/150000");
    EXPECT_EQ(LinesStartingWith(run.output, "title: "), std::vector<std::string>{"夜の港と灯台"});
    const auto file = LinesStartingWith(run.output, "file: ");
    ASSERT_EQ(file.size(), 1u);
    EXPECT_TRUE(file[0].starts_with(scratch / "videos/")) << file[0];
    EXPECT_TRUE(file[0].ends_with(".flv")) << file[0];
    EXPECT_EQ(ReadTextFile(file[0]), media);
}

TEST(MovieDownloadProgramTest, DownloadsARecordedLumicastVideoThroughTheLibrary) {
    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes(web.Routes());
    lumicasttest::ServeRecordedVideo(web);
    std::string media = "FLV\x01\x05";
    for (int i = 0; media.size() < 120000; ++i) media += static_cast<char>(i * 7);
    web.Script("media.lumicast.tv", "/recorded/80312.flv", FixtureAnswer::Text(media, 200, "video/x-flv"));
    ScratchFolder scratch;

    const ProgramResult run = RunProgram({MOVIE_DOWNLOAD, lumicasttest::kPageUrl, scratch / "videos"});

    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "title: "), std::vector<std::string>{lumicasttest::kTitle});
    const auto file = LinesStartingWith(run.output, "file: ");
    ASSERT_EQ(file.size(), 1u);
    EXPECT_TRUE(file[0].ends_with(".flv")) << file[0];
    EXPECT_EQ(ReadTextFile(file[0]), media);
    EXPECT_EQ(web.Requests("/gateway.php").size(), 1u);
}

TEST(MovieDownloadProgramTest, ALookUpTheGatewayRefusesFailsTheDownload) {
    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes(web.Routes());
    lumicasttest::ServeRecordedVideo(web, lumicasttest::GetVideoAnswer(flash::AMFValue()));
    ScratchFolder scratch;

    const ProgramResult run = RunProgram({MOVIE_DOWNLOAD, lumicasttest::kPageUrl, scratch / "videos"});

    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "log: "),
              (std::vector<std::string>{std::string(lumicasttest::kPageUrl) + " からのダウンロードを開始します...",
                                        "ダウンロードに失敗しました。", "Lumicast動画の情報を取得出来ませんでした。"}));
    EXPECT_EQ(LinesStartingWith(run.output, "file: "), std::vector<std::string>{""});
}

TEST(MovieDownloadProgramTest, AnUnsupportedPageExitsWithOne) {
    HostOverrideScope nowhere({});
    ScratchFolder scratch;
    const ProgramResult run = RunProgram({MOVIE_DOWNLOAD, "http://www.example.test/", scratch / "videos"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(LinesStartingWith(run.output, "failed: "), std::vector<std::string>{"1"});
    EXPECT_EQ(LinesStartingWith(run.output, "file: "), std::vector<std::string>{""});
}

}  // namespace
