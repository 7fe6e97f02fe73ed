/*
 * Runs the movie_download program as a child process against a fixture web server and judges it by
 * its exit code, its prefixed output lines, the file it leaves and the requests the server saw.
 * Each test first scripts the site, and where needed stores an account, because the child reads
 * its settings, host routes and certificate authority from surroundings that the fixture members
 * set up. The derived fixtures add one site and its account in their constructors.
 * LinesStartingWith returns the text behind a prefix, so an empty "file: " line compares equal to
 * "".
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/foundation/ConfigManager.h"
#include "tests/app/sites/AmebaSite.h"
#include "tests/app/sites/MixiSite.h"
#include "tests/app/sites/NicoSite.h"
#include "tests/app/sites/YourFileHostSite.h"
#include "tests/lumicast/LumicastService.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestCertificateAuthority.h"
#include "tests/support/TextLines.h"

namespace {

TEST(MovieDownloadProgramTest, DownloadsAFixtureVideoAndPrintsTheThreadsReports) {
    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes(web.Routes());
    const std::string media(150000, 'm');
    // Just the media is scripted here; the other answers come from the fixture server itself.
    web.Script("v1.lscache1.c.youtube.com", "/videoplayback", FixtureAnswer::Text(media, 200, "video/x-flv"));
    ScratchFolder scratch;
    const std::string url = "http://www.youtube.com/watch?v=Lh0use-_9Q";

    const ProgramResult run = RunProgram({MOVIE_DOWNLOAD, url, scratch / "videos"});

    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(
        LinesStartingWith(run.output, "log: "),
        (std::vector<std::string>{url + " からのダウンロードを開始します...", "ダウンロード完了 (150000 バイト)"}));
    const auto progress = LinesStartingWith(run.output, "progress: ");
    // How many progress events arrive is left open, and only the last one is compared. The ASSERT
    // stops the test before back() is called on an empty list.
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
    // Since 7 and 256 share no factor, the low byte of i * 7 runs through all 256 values before
    // repeating, zero and line breaks included. Text conversion or stopping at a zero byte would
    // therefore change the file.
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
    // A single gateway call is enough for the title and the media address.
    EXPECT_EQ(web.Requests("/gateway.php").size(), 1u);
}

TEST(MovieDownloadProgramTest, ALookUpTheGatewayRefusesFailsTheDownload) {
    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes(web.Routes());
    // The gateway still answers, but with a default-constructed value in place of the video's
    // data.
    lumicasttest::ServeRecordedVideo(web, lumicasttest::GetVideoAnswer(flash::AMFValue()));
    ScratchFolder scratch;

    const ProgramResult run = RunProgram({MOVIE_DOWNLOAD, lumicasttest::kPageUrl, scratch / "videos"});

    EXPECT_EQ(run.exitCode, 1) << run.output;
    // The general failure line is followed by the reason. The ".back()" of such a log is the
    // reason, not the failure line.
    EXPECT_EQ(LinesStartingWith(run.output, "log: "),
              (std::vector<std::string>{std::string(lumicasttest::kPageUrl) + " からのダウンロードを開始します...",
                                        "ダウンロードに失敗しました。", "Lumicast動画の情報を取得出来ませんでした。"}));
    // The line is printed even without a file, so one empty entry is expected rather than an empty
    // list.
    EXPECT_EQ(LinesStartingWith(run.output, "file: "), std::vector<std::string>{""});
}

TEST(MovieDownloadProgramTest, AnUnsupportedPageExitsWithOne) {
    // No fixture server is started and the route table is empty.
    HostOverrideScope nowhere({});
    ScratchFolder scratch;
    const ProgramResult run = RunProgram({MOVIE_DOWNLOAD, "http://www.example.test/", scratch / "videos"});
    // The arguments are well formed, so this is 1, no file received, and not the 2 of a usage
    // error.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(LinesStartingWith(run.output, "failed: "), std::vector<std::string>{"1"});
    EXPECT_EQ(LinesStartingWith(run.output, "file: "), std::vector<std::string>{""});
}

// The fixture web server with the program's settings and cookies of its own.
class SiteProgramTest : public ::testing::Test {
protected:
    // Stores the fixture sites' account under `accountKey` in the settings that the program reads.
    static void StoreAccount(const char* accountKey) {
        // The settings are loaded first because SaveSettings writes out the manager's whole state.
        // Clearing the accounts afterwards touches this process's copy alone; the saved account
        // stays for the child program to load.
        GetConfigManager()->LoadSettings();
        // The false leaves the account unflagged, so "--auto-login 0", which logs in flagged
        // accounts, passes it by.
        GetConfigManager()->Config.Accounts[accountKey] = {false, nicotest::kMail, nicotest::kPassword};
        GetConfigManager()->SaveSettings();
        GetConfigManager()->Config.Accounts.clear();
    }

    ProgramResult Download(std::vector<std::string> options, const std::string& url) {
        std::vector<std::string> argv{MOVIE_DOWNLOAD};
        // The options must come before the URL: the program reads them only while they lead its
        // arguments, and then wants exactly two more, URL and folder.
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(url);
        argv.push_back(scratch / "videos");
        return RunProgram(argv);
    }

    // The one file the run names, which must hold `media` and have `extension`.
    void ExpectReceived(const ProgramResult& run, const std::string& media, const std::string& extension = ".flv") {
        const auto file = LinesStartingWith(run.output, "file: ");
        // A failed ASSERT leaves just this helper, and the calling test goes on. It guards the
        // file[0] accesses below.
        ASSERT_EQ(file.size(), 1u) << run.output;
        EXPECT_TRUE(file[0].starts_with(scratch / "videos/")) << file[0];
        EXPECT_TRUE(file[0].ends_with(extension)) << file[0];
        // Comparing inside EXPECT_TRUE keeps a mismatch down to the short message instead of
        // printing two bodies of up to 120000 bytes.
        EXPECT_TRUE(ReadTextFile(file[0]) == media) << "the media byte for byte";
    }

    // Members are built in this order and before the constructor body of a derived fixture.
    // StoreAccount therefore writes into the fresh registry, and `routes` finds the server already
    // there.
    FreshRegistry settings;
    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes{web.Routes()};
    // The program trusts the fixture server's certificate as this process does.
    ScopedEnv authority{"MOVIE_DOWNLOAD_CA_PEM", TestCertificateAuthority::Get().AuthorityPem()};
    ScratchFolder scratch;
};

// The fixture niconico site, with its account stored.
class NicoProgramTest : public SiteProgramTest {
protected:
    // The site is scripted and the account stored before any test body runs, but storing it logs
    // nobody in; that takes an option on the command line.
    explicit NicoProgramTest(const nicotest::Video& video = {}) {
        nicotest::ServeNicoSite(web, video);
        StoreAccount("Nicovideo");
    }
};

TEST_F(NicoProgramTest, AfterTheAutoLoginAVideoLandsAndNoSecretIsWrittenAnywhere) {
    // The trace lies beside the "videos" folder, not in it, so it cannot be mistaken for a
    // download.
    const std::string trace = scratch / "trace.txt";
    ProgramResult run;
    {
        // The variable is set only for the child's run and is gone again before the checks. `run`
        // is declared outside the block so that its result outlives it.
        ScopedEnv tracing("ORBITCLIP3_TRACE_FILE", trace);
        run = Download({"--auto-login", "1"}, nicotest::kWatchUrl);
    }

    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "log: "),
              (std::vector<std::string>{std::string(nicotest::kWatchUrl) + " からのダウンロードを開始します...",
                                        "ダウンロード完了 (120000 バイト)"}));
    EXPECT_EQ(LinesStartingWith(run.output, "title: "), std::vector<std::string>{nicotest::kTitle});
    EXPECT_EQ(LinesStartingWith(run.output, "note: "), std::vector<std::string>{""});
    ExpectReceived(run, std::string(120000, 'n'));
    // The one log-in is that of the "--auto-login 1" step, which ends before the download starts.
    EXPECT_EQ(web.Requests("/secure/login").size(), 1u);

    // A run that writes no trace counts as an empty one, and the searches below then find nothing
    // in it.
    const std::string traced = std::filesystem::exists(trace) ? ReadTextFile(trace) : std::string();
    for (const std::string& secret : {std::string(nicotest::kPassword), std::string(nicotest::kSessionValue)}) {
        EXPECT_EQ(run.output.find(secret), std::string::npos) << secret;
        EXPECT_EQ(traced.find(secret), std::string::npos) << secret;
    }
}

TEST_F(NicoProgramTest, WithoutALogInTheMediaCannotBeNamed) {
    // The account is stored, but without "--auto-login" nothing uses it, hence the empty log-in
    // list below.
    const ProgramResult run = Download({}, nicotest::kWatchUrl);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // The raw output is searched because the reason spans two lines and the second has no "log: "
    // prefix, so LinesStartingWith would drop it.
    EXPECT_NE(run.output.find("log: ダウンロードに失敗しました。\n"
                              "log: ダウンロードファイルの情報を取得できません。\n"
                              "ニコニコ動画にログインしていない場合はログインして下さい。\n"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(web.Requests("/secure/login").empty());
    EXPECT_EQ(LinesStartingWith(run.output, "file: "), std::vector<std::string>{""});
}

TEST_F(NicoProgramTest, ALiveBroadcastIsNoDownload) {
    const ProgramResult run = Download({"--auto-login", "0"}, nicotest::kLiveUrl);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "failed: "), std::vector<std::string>{"1"});
    EXPECT_EQ(LinesStartingWith(run.output, "log: "),
              (std::vector<std::string>{std::string(nicotest::kLiveUrl) + " からのダウンロードを開始します...",
                                        "ダウンロードに失敗しました。"}));
    // Here the run got as far as naming a file, so the line holds a path, and the check is that
    // nothing exists there any more. Runs that fail earlier print an empty path.
    const auto file = LinesStartingWith(run.output, "file: ");
    ASSERT_EQ(file.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(file[0])) << "the empty file was deleted";
    EXPECT_TRUE(web.Requests("/secure/login").empty()) << "mode 0 and no flagged account";
}

TEST_F(NicoProgramTest, ARefusedMediaFailsWithItsStatusAndLeavesNoFile) {
    // Replaces only the media answer. The log-in and the watch page still work, so the failure can
    // come from nothing but the 403.
    web.Script(nicotest::kMediaHost, "/smile", FixtureAnswer::Text("Forbidden", 403, "text/plain"));
    const ProgramResult run = Download({"--auto-login", "1"}, nicotest::kWatchUrl);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "log: "),
              (std::vector<std::string>{std::string(nicotest::kWatchUrl) + " からのダウンロードを開始します...",
                                        "ダウンロードに失敗しました。", "403 Forbidden"}));
    const auto file = LinesStartingWith(run.output, "file: ");
    ASSERT_EQ(file.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(file[0])) << file[0];
    // A refused media is not asked for a second time.
    EXPECT_EQ(web.Requests("/smile").size(), 1u);
}

TEST_F(NicoProgramTest, AnAutoLoginModeMustBeANumber) {
    // In turn: a mode that is no number, a missing folder, an option given twice, and an unknown
    // option that is merely the beginning of a known one. In the second case the option takes two
    // arguments, leaving one where two are required.
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{MOVIE_DOWNLOAD, "--auto-login", "x", nicotest::kWatchUrl, scratch / "videos"},
          std::vector<std::string>{MOVIE_DOWNLOAD, "--auto-login", "1", nicotest::kWatchUrl},
          std::vector<std::string>{MOVIE_DOWNLOAD, "--answer-account", "--answer-account", nicotest::kWatchUrl,
                                   scratch / "videos"},
          std::vector<std::string>{MOVIE_DOWNLOAD, "--answer", nicotest::kWatchUrl, scratch / "videos"}}) {
        const ProgramResult run = RunProgram(argv);
        EXPECT_EQ(run.exitCode, 2);
        // The program writes its usage to stderr, so `output` has to contain that stream as well.
        EXPECT_NE(run.output.find("usage: movie_download [--auto-login <mode>]"), std::string::npos) << run.output;
    }
    // Covers all four runs: the arguments are judged before the program sends any request.
    EXPECT_TRUE(web.Requests().empty());
}

class EconomyProgramTest : public NicoProgramTest {
protected:
    // Only the video differs from NicoProgramTest, whose default one leaves the note empty. This
    // media address ends in "low", and the run notes it as エコノミー.
    EconomyProgramTest()
        : NicoProgramTest(nicotest::Video{"http://smile-com42.nicovideo.jp/smile?v=9.0468low", "low"}) {}
};

TEST_F(EconomyProgramTest, TheEconomyMediaIsNoted) {
    const ProgramResult run = Download({"--auto-login", "1"}, nicotest::kWatchUrl);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "note: "), std::vector<std::string>{"エコノミー"});
}

// The fixture mixi, with its account stored.
class MixiProgramTest : public SiteProgramTest {
protected:
    MixiProgramTest() {
        // `media` is declared below but already initialised here, as members are set before the
        // constructor body runs. The server and the tests thus share the same 90000 bytes.
        mixitest::ServeMixiSite(web, media);
        StoreAccount("Mixi");
    }

    const std::string media = std::string(90000, 'x');
};

TEST_F(MixiProgramTest, TheStoredAccountAnswersTheLogInAndTheVideoLands) {
    // With "--answer-account" the program answers the thread's question with the account stored
    // under the key it asks for, "Mixi". No "--auto-login" is given, so the log-in happens during
    // the download itself.
    const ProgramResult run = Download({"--answer-account"}, mixitest::kVideoUrl);

    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "log: "),
              (std::vector<std::string>{std::string(mixitest::kVideoUrl) + " からのダウンロードを開始します...",
                                        "ダウンロード完了 (90000 バイト)"}));
    EXPECT_EQ(LinesStartingWith(run.output, "title: "), std::vector<std::string>{mixitest::kTitle});
    ExpectReceived(run, media);
    // The first try with no account, the second with the stored one.
    const auto posts = web.Requests("/login.pl");
    // An ASSERT, because both entries are indexed below.
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].body, "next_url=/home.pl&email=&password=&sticky=1");
    EXPECT_EQ(posts[1].body, nicotest::MixiLoginBody());
    for (const std::string& secret : {std::string(nicotest::kPassword), std::string(nicotest::kMixiSessionValue)}) {
        EXPECT_EQ(run.output.find(secret), std::string::npos) << secret;
    }
}

TEST_F(MixiProgramTest, WithoutAnAnswerTheLogInIsMissing) {
    const ProgramResult run = Download({}, mixitest::kVideoUrl);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "log: "),
              (std::vector<std::string>{std::string(mixitest::kVideoUrl) + " からのダウンロードを開始します...",
                                        "動画をダウンロードするにはログインする必要があります。"}));
    // Nothing is reported as failed, yet the exit code is 1: the program returns 0 only when a
    // file path was received as well.
    EXPECT_EQ(LinesStartingWith(run.output, "failed: "), std::vector<std::string>{"0"});
    EXPECT_EQ(LinesStartingWith(run.output, "file: "), std::vector<std::string>{""});
    // Just the attempt with empty fields. The account is stored, but without an answer to its
    // question the thread does not try again.
    EXPECT_EQ(web.Requests("/login.pl").size(), 1u);
}

TEST_F(SiteProgramTest, AYourFileHostVideoLandsWithTheExtensionOfItsFileName) {
    const std::string media(70000, 'y');
    yourfilehosttest::ServeYourFileHostSite(web, media);
    const ProgramResult run = Download({}, yourfilehosttest::kPageUrl);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "title: "), std::vector<std::string>{yourfilehosttest::kTitle});
    ExpectReceived(run, media);

    // The file name is in the address here, and its ".wmv" replaces the ".flv" of the first run.
    // Both runs use the same folder, and each prints the path of its own file.
    const ProgramResult other = Download({}, "http://www.yourfilehost.com/media.php?cat=video&file=harbor.wmv");
    EXPECT_EQ(other.exitCode, 0) << other.output;
    ExpectReceived(other, media, ".wmv");
}

TEST_F(SiteProgramTest, AnAmebaVisionVideoLands) {
    const std::string media(80000, 'a');
    amebatest::ServeAmebaSite(web, media);
    const ProgramResult run = Download({}, amebatest::kWatchUrl);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "log: "),
              (std::vector<std::string>{std::string(amebatest::kWatchUrl) + " からのダウンロードを開始します...",
                                        "ダウンロード完了 (80000 バイト)"}));
    EXPECT_EQ(LinesStartingWith(run.output, "title: "), std::vector<std::string>{amebatest::kTitle});
    ExpectReceived(run, media);
}

TEST_F(SiteProgramTest, ALumicastChannelIsNoDownload) {
    const std::string url = "http://www.lumicast.tv/channel/harbor";
    const ProgramResult run = Download({}, url);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "failed: "), std::vector<std::string>{"1"});
    // Two lines only: unlike the refused gateway look-up, this failure gives no reason. The title
    // is still reported.
    EXPECT_EQ(LinesStartingWith(run.output, "log: "),
              (std::vector<std::string>{url + " からのダウンロードを開始します...", "ダウンロードに失敗しました。"}));
    EXPECT_EQ(LinesStartingWith(run.output, "title: "), std::vector<std::string>{"LUMICAST LIVE"});
    const auto file = LinesStartingWith(run.output, "file: ");
    ASSERT_EQ(file.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(file[0])) << "the empty file was deleted";
    // Goes further than the check above: nothing under any other name may remain either, and the
    // folder itself must exist, as is_empty throws for a missing path.
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "videos"));
}

}  // namespace
