/*
 * Checks the thread that downloads one video, from its address to the finished file. Download sets
 * the events, starts the thread, waits for it and returns what the owner learned: log lines,
 * progress, outcome and file data. The videos come from a fixture server or from a scripted site,
 * registered beside the real ones, that fails, asks for a log-in or stops as the global `script`
 * says. The script has to be filled in before the thread starts. Cancelling, finishing early,
 * log-ins, errors and file names are each followed through to the log lines and the files left in
 * the folder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "app/foundation/ConfigManager.h"
#include "app/foundation/GuidString.h"
#include "app/sites/NicoDownloader.h"
#include "app/sites/SiteRegistrations.h"
#include "app/sites/ThreadMovieDownloader.h"
#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

namespace fs = std::filesystem;

// What the scripted site does in the next run; each test sets it before the thread starts.
struct SiteScript {
    std::wstring title = L"港の夜";
    std::wstring extension = L".flv";
    std::string media = "FLV\x01 scripted media";
    std::int64_t sparseSize = 0;      // not 0: the media is a sparse file of this size
    bool cancelledTransfer = false;   // the transfer ends as a cancelled one would
    std::string failAt;               // "title" or "movie"
    std::string errorClass = "site";  // "site", "http" (the client's) or "login" (a refused log-in)
    std::string message = "サイトのエラーです。";
    // Also the key that the thread hands to OnAccountNeeded.
    std::string accountKey;                // not empty: a log-in with "user"/"pass" is needed
    bool accountInMovie = false;           // the log-in is asked for after the first bytes were written
    std::string foreignError;              // "text", "empty", "other" or "boom": the site fails with an
                                           // error outside the program's own family
    std::string foreignErrorAt = "title";  // or "movie", after the first bytes were written
    std::string infoUrl;                   // not empty: the media download reads this page first, and
    std::string mediaUrl;                  // then transfers this address

    // Seen by the site.
    int attempts = 0;
    bool loadConfigOnMainThread = false;
};
// Global because the site object is made from its registration and a test never holds it. It has
// no lock: tests write it before Start and read it after WaitFor, so the two threads do not use it
// at the same time.
SiteScript script;

class TScriptedSite : public TSiteDownloader {
public:
    void LoadConfig() override { script.loadConfigOnMainThread = platform::IsMainThread(); }

    // Counts the attempts, since a run that is tried again after a log-in asks for the title
    // again. A log-in comes first and then the errors, so a script that sets both gets the log-in.
    WideString GetTitle() override {
        ++script.attempts;
        if (!script.accountInMovie) NeedAccount();
        FailForeign("title");
        Fail("title");
        return WideString(script.title);
    }
    WideString GetDescription() override { return WideString(); }
    WideString GetExtension() override { return WideString(script.extension); }
    bool DownloadThumbnail(TStream*) override { return false; }

    // Takes the first case that the script sets: a late log-in, a real transfer, a sparse file, or
    // the plain media. The result false stands for a transfer that was broken off.
    bool DownloadMovie(TStream* stream, std::wstring* note) override {
        if (script.accountInMovie) {
            // The second attempt writes fewer bytes than the first. If the file were not emptied
            // in between, 90 of the old "x" would follow the 10 "y".
            const std::string bytes = UserName.empty() ? std::string(100, 'x') : std::string(10, 'y');
            stream->WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
            // Throws on the first attempt, when the stream already holds bytes, and passes once
            // the account is set.
            NeedAccount();
            return true;
        }
        if (!script.mediaUrl.empty()) {
            Http.Get(AnsiString(script.infoUrl));
            return Http.GetToStream(AnsiString(script.mediaUrl), stream);
        }
        if (script.sparseSize != 0) {
            // Sets the size without writing data, so a file of several gigabytes costs no time.
            stream->SetSize(script.sparseSize);
            return true;
        }
        stream->WriteBuffer(script.media.data(), static_cast<int>(script.media.size()));
        // Both kinds of error come after the bytes were written, so the thread has a file to clear
        // away.
        FailForeign("movie");
        const auto size = static_cast<std::int64_t>(script.media.size());
        if (OnProgress) OnProgress(size, size);
        Fail("movie");
        *note = L"エコノミー";
        return !script.cancelledTransfer;
    }

private:
    // Without an account key no log-in is needed. Otherwise the site goes on asking until exactly
    // this user and password are set.
    void NeedAccount() {
        if (!script.accountKey.empty() && (UserName != "user" || Password != "pass")) {
            throw ESiteDownloaderAccountInformationNeeded(AnsiString(script.accountKey), "ログイン情報が必要です。");
        }
    }
    // Throws one of three error classes at the chosen stage, because the thread logs them
    // differently.
    void Fail(const std::string& stage) {
        if (script.failAt != stage) return;
        if (script.errorClass == "http") throw EHttpError(AnsiString(script.message));
        if (script.errorClass == "login") throw ELoginError(AnsiString(script.message));
        throw ESiteDownloader(AnsiString(script.message));
    }
    // Errors that are not the program's own. The 42 is not even a std::exception, so a handler for
    // that class would miss it.
    static void FailForeign(const std::string& stage) {
        if (script.foreignErrorAt != stage) return;
        if (script.foreignError == "text") throw std::runtime_error("100% regex %s %d failure");
        if (script.foreignError == "empty") throw std::runtime_error("");
        if (script.foreignError == "other") throw 42;
        if (script.foreignError == "boom") throw std::out_of_range("boom");
    }
};

// Has to match the pattern under which the fixture registers the scripted site.
const std::string kScriptedUrl = "http://scripted.example.test/video/1";
const std::string kWatchUrl = "http://www.youtube.com/watch?v=Lh0use-_9Q";
const std::string kMediaHost = "v1.lscache1.c.youtube.com";
const char* const kStartLine = " からのダウンロードを開始します...";

// What the owner learns of one run.
struct RunResult {
    std::vector<std::string> log;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    bool endEventSeen = false;
    // Starts as true and is combined with each log and progress event, so a single event on
    // another thread turns it false for good.
    bool eventsOnMainThread = true;
    bool failed = false;
    bool cancelled = false;
    TDownloadedFileInfo info;
};

class MovieDownloaderThreadTest : public ::testing::Test {
protected:
    // The script is global and would otherwise carry the settings of one test into the next.
    MovieDownloaderThreadTest() { script = SiteScript(); }

    using ProgressHandler = std::function<void(TMovieDownloaderThread&, std::int64_t position)>;

    // Runs the thread as the task engine does; `prepare` may set more events or stop it early,
    // `onProgress` sees every progress event, `running` runs once it started.
    RunResult Download(const std::string& url, const std::string& folder,
                       const std::function<void(TMovieDownloaderThread&)>& prepare = {},
                       const ProgressHandler& onProgress = {},
                       const std::function<void(TMovieDownloaderThread&)>& running = {}) {
        RunResult result;
        auto thread = MakeThread<TMovieDownloaderThread>(true, platform::Utf8ToWide(folder), url);
        TMovieDownloaderThread& t = *thread;
        // The handlers refer to `result` and to the parameters, which outlive the thread because
        // Download returns only after WaitFor.
        t.OnLog = [&](const AnsiString& text) {
            result.eventsOnMainThread &= platform::IsMainThread();
            result.log.push_back(text);
        };
        t.OnProgress = [&](std::int64_t position, std::int64_t total) {
            result.eventsOnMainThread &= platform::IsMainThread();
            result.progress.emplace_back(position, total);
            if (onProgress) onProgress(t, position);
        };
        // Copies the outcome in the end event, where an owner would read it.
        t.OnTerminate = [&](TThread*) {
            result.endEventSeen = true;
            result.failed = t.Failed;
            result.cancelled = t.Cancelled;
            result.info = t.FileInfo;
        };
        // Runs before Start, so a stop given here reaches the thread before its first attempt.
        if (prepare) prepare(t);
        t.Start();
        // Called on the main thread while the download runs. What waits in here has to serve the
        // main thread's calls itself, or the thread could get stuck in an event.
        if (running) running(t);
        t.WaitFor();
        return result;
    }

    // Runs the thread as Download does and stops it once `asked` is set: FinishNow when `keep`,
    // else Cancel. `stopSent` tells when the stop has been sent.
    RunResult StopOnceAsked(const std::string& url, const std::string& folder, const std::atomic<bool>& asked,
                            bool keep) {
        // Reset for each run, because a test that runs both kinds of stop would otherwise see the
        // flag of the first one.
        stopSent = false;
        return Download(url, folder, {}, {}, [&](TMovieDownloaderThread& t) {
            while (!asked) platform::CheckSynchronize(10);
            if (keep) t.FinishNow();
            else t.Cancel();
            // Set after the stop was given, so a server answer that waits for this flag cannot
            // arrive before the stop.
            stopSent = true;
        });
    }
    std::atomic<bool> stopSent{false};

    // An answer that comes 1000 bytes every 10 ms.
    static FixtureAnswer Trickle(std::string body, std::string contentType = "text/html") {
        FixtureAnswer answer = FixtureAnswer::Text(std::move(body), 200, std::move(contentType));
        // A body of 200000 bytes goes out in 200 pieces and takes about 2 seconds, long enough for
        // a stop to arrive in the middle.
        answer.chunk = 1000;
        answer.interval = std::chrono::milliseconds(10);
        return answer;
    }

    static std::vector<std::string> FilesIn(const std::string& folder) {
        std::vector<std::string> names;
        // A folder that was never made counts as empty. Tests that care about the difference ask
        // for the folder itself.
        if (!fs::exists(folder)) return names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        return names;
    }

    static std::string StartLine(const std::string& url) { return url + kStartLine; }

    void ServeSlowMedia() {
        FixtureAnswer slow = FixtureAnswer::Text(std::string(200000, 'v'), 200, "video/mp4");
        // 200000 bytes in pieces of 2000 make 100 pieces, about one second in all.
        slow.chunk = 2000;
        slow.interval = std::chrono::milliseconds(10);
        web.Script(kMediaHost, "/videoplayback", slow);
    }

    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes{web.Routes()};
    ScratchFolder scratch;
    // The real sites and the scripted one are registered together, so an address finds its site by
    // pattern.
    TSiteRegistrations sites;
    TSiteDownloaderRegister<TScriptedSite> scripted{"http://scripted\\.example\\.test/.+", 0x1000};
};

TEST_F(MovieDownloaderThreadTest, AYoutubeVideoLandsInANewGuidNamedFileOfAFolderMadeWithItsParents) {
    const std::string media(300000, 'm');
    web.Script(kMediaHost, "/videoplayback", FixtureAnswer::Text(media, 200, "video/mp4"));
    // None of the three folders exists yet.
    const std::string folder = scratch / "downloads/harbor/night";
    std::vector<std::wstring> titlesWhileRunning;
    // Reads the title during the transfer, which shows that an owner can display it before the
    // end.
    const RunResult run = Download(kWatchUrl, folder, {}, [&](TMovieDownloaderThread& t, std::int64_t) {
        titlesWhileRunning.push_back(t.GetTitle());
    });

    EXPECT_TRUE(run.endEventSeen);
    EXPECT_FALSE(run.failed);
    EXPECT_FALSE(run.cancelled);
    // The folder was given without a slash at its end and is reported with one, so the full path
    // is a plain joining of the parts.
    EXPECT_EQ(run.info.Folder, platform::Utf8ToWide(folder + "/"));
    // A GUID without braces: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(run.info.BaseName.size(), 36u);
    EXPECT_EQ(run.info.FullPath, run.info.Folder + run.info.BaseName + L".mp4");
    EXPECT_EQ(run.info.Title, L"夜の港と灯台");
    EXPECT_EQ(run.info.Note, L"");
    EXPECT_EQ(ReadTextFile(platform::WideToUtf8(run.info.FullPath)), media);
    EXPECT_EQ(FilesIn(folder).size(), 1u);
    EXPECT_EQ(run.log, (std::vector<std::string>{StartLine(kWatchUrl), "ダウンロード完了 (300000 バイト)"}));
    ASSERT_FALSE(run.progress.empty());
    // The first event comes at position 0 and already knows the total.
    EXPECT_EQ(run.progress.front(), std::make_pair(std::int64_t{0}, std::int64_t{300000}));
    EXPECT_EQ(run.progress.back(), std::make_pair(std::int64_t{300000}, std::int64_t{300000}));
    EXPECT_TRUE(run.eventsOnMainThread);
    ASSERT_FALSE(titlesWhileRunning.empty());
    EXPECT_EQ(titlesWhileRunning.front(), L"夜の港と灯台");
}

TEST_F(MovieDownloaderThreadTest, TheSettingsAreLoadedOnTheMainThreadAndTheSitesNoteIsKept) {
    const std::string folder = scratch / "in";
    const RunResult run = Download(kScriptedUrl, folder);
    EXPECT_TRUE(script.loadConfigOnMainThread);
    EXPECT_EQ(run.info.Note, L"エコノミー");
    EXPECT_EQ(run.info.Title, L"港の夜");
    EXPECT_EQ(run.info.FullPath, run.info.Folder + run.info.BaseName + L".flv");
}

TEST_F(MovieDownloaderThreadTest, TheTitleIsTrimmedAndABlankOneIsNamedUnknown) {
    struct Case {
        std::wstring title;
        std::wstring expected;
    };
    // The wide blank U+3000 is trimmed like the ASCII ones. A title that has nothing left gets the
    // substitute name, and the download still succeeds.
    for (const Case& c : {Case{L"  港の夜 \u3000", L"港の夜"}, Case{L" \t \u3000", L"タイトルが不明なビデオ"},
                          Case{L"", L"タイトルが不明なビデオ"}}) {
        script.title = c.title;
        const RunResult run = Download(kScriptedUrl, scratch / "titles");
        EXPECT_EQ(run.info.Title, c.expected);
        EXPECT_FALSE(run.failed);
    }
}

TEST_F(MovieDownloaderThreadTest, OnlyAPlainExtensionBecomesPartOfTheFileName) {
    struct Case {
        std::wstring extension;
        std::wstring fileExtension;
    };
    // Eight characters after the dot are accepted and nine are not. An extension that is refused
    // is dropped as a whole and not shortened, and the download goes on without one. Path
    // characters, a query and full-width letters are refused as well, so a site's text cannot lead
    // out of the folder.
    for (const Case& c : {Case{L".MP4", L".MP4"}, Case{L".12345678", L".12345678"}, Case{L"", L""},
                          Case{L".123456789", L""}, Case{L"flv", L""}, Case{L".", L""}, Case{L"./../x", L""},
                          Case{L".mp4?x=1", L""}, Case{L".f/v", L""}, Case{L".ｍｐ４", L""}}) {
        script.extension = c.extension;
        const std::string folder = scratch / "ext";
        const RunResult run = Download(kScriptedUrl, folder);
        EXPECT_EQ(run.info.FullPath, run.info.Folder + run.info.BaseName + c.fileExtension) << run.log.back();
        EXPECT_TRUE(fs::exists(platform::WideToUtf8(run.info.FullPath)));
    }
}

TEST_F(MovieDownloaderThreadTest, AnUnsupportedUrlFailsWithoutAFile) {
    const std::string url = "http://www.example.test/watch?v=1";
    const RunResult run = Download(url, scratch / "none");
    EXPECT_TRUE(run.failed);
    EXPECT_FALSE(run.cancelled);
    EXPECT_TRUE(run.info.FullPath.empty());
    EXPECT_EQ(run.log,
              (std::vector<std::string>{StartLine(url), "このサイトからのダウンロードには対応していません。"}));
    // No site was found, so the thread did not get as far as making the folder.
    EXPECT_FALSE(fs::exists(scratch / "none"));
}

TEST_F(MovieDownloaderThreadTest, ASiteThatCannotPrepareTheUrlFailsWithItsMessage) {
    // The site is found for this address, but it cannot read the id when "v" is not the first
    // parameter. Its message stands alone, without the general failure line.
    const std::string url = "http://www.youtube.com/watch?feature=related&v=Lh0use-_9Q";
    const RunResult run = Download(url, scratch / "none");
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.log, (std::vector<std::string>{StartLine(url), "VideoIDを識別できません。"}));
}

TEST_F(MovieDownloaderThreadTest, SiteErrorsAreLoggedUnchangedAndLeaveNoFile) {
    struct Case {
        const char* failAt;
        const char* errorClass;
        std::string message;
        std::vector<std::string> lines;  // after the start line
    };
    const std::string message = "100% 失敗 %s %d \\n";
    const std::string refused = "ニコニコ動画にログインできません。";
    // The site's own error gives two lines, the general one and its message, while client and
    // log-in errors give just the message. The percent signs and the backslash have to come
    // through as they are, which would fail if the text were used as a format.
    for (const Case& c : {Case{"title", "site", message, {"ダウンロードに失敗しました。", message}},
                          Case{"movie", "site", message, {"ダウンロードに失敗しました。", message}},
                          Case{"movie", "http", message, {message}}, Case{"title", "login", refused, {refused}},
                          Case{"movie", "login", refused, {refused}}}) {
        const std::string name = std::string(c.failAt) + "-" + c.errorClass;
        script.failAt = c.failAt;
        script.errorClass = c.errorClass;
        script.message = c.message;
        const std::string folder = scratch / name;
        const RunResult run = Download(kScriptedUrl, folder);
        std::vector<std::string> expected{StartLine(kScriptedUrl)};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(run.log, expected) << name;
        EXPECT_TRUE(run.failed) << name;
        // The errors at stage "movie" came after bytes were written, so here the started file has
        // been removed.
        EXPECT_TRUE(FilesIn(folder).empty()) << name;
    }
}

TEST_F(MovieDownloaderThreadTest, AStreamlessYoutubePageFailsBeforeAnyFileIsChosen) {
    web.Script("www.youtube.com", "/watch", FixtureAnswer::Text("<title>夜の港</title><p>no player</p>"));
    const RunResult run = Download(kWatchUrl, scratch / "none");
    EXPECT_TRUE(run.failed);
    // The path stays empty because the site failed while preparing, before a file name was picked.
    EXPECT_TRUE(run.info.FullPath.empty());
    EXPECT_EQ(run.log, (std::vector<std::string>{StartLine(kWatchUrl), "ダウンロードに失敗しました。",
                                                 "動画情報を取得できません。"}));
}

TEST_F(MovieDownloaderThreadTest, ATransferEndingWithoutACancelIsAFailure) {
    // The site reports a broken-off transfer although nobody cancelled, so the run counts as
    // failed. There is no message to add, and the general line stands alone.
    script.cancelledTransfer = true;
    const std::string folder = scratch / "false";
    const RunResult run = Download(kScriptedUrl, folder);
    EXPECT_TRUE(run.failed);
    EXPECT_FALSE(run.cancelled);
    EXPECT_EQ(run.log, (std::vector<std::string>{StartLine(kScriptedUrl), "ダウンロードに失敗しました。"}));
    EXPECT_TRUE(FilesIn(folder).empty());
}

TEST_F(MovieDownloaderThreadTest, AFolderThatCannotBeMadeFailsWithItsName) {
    // A file takes the name that the parent folder would need.
    WriteTextFile(scratch / "blocked", "a file where the folder would be");
    const std::string folder = scratch / "blocked/videos";
    const RunResult run = Download(kScriptedUrl, folder);
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.log,
              (std::vector<std::string>{StartLine(kScriptedUrl), "ディレクトリを作成できません。\n'" + folder + "/'"}));
    // The failed attempt must not replace or change the file in its way.
    EXPECT_EQ(ReadTextFile(scratch / "blocked"), "a file where the folder would be");
}

TEST_F(MovieDownloaderThreadTest, ACancelBeforeTheFirstAttemptEndsWithoutFileOrFailure) {
    const std::string folder = scratch / "cancelled";
    // The stop is given before Start. The start line is logged all the same, but no request is
    // sent and no folder made.
    const RunResult run = Download(kWatchUrl, folder, [](TMovieDownloaderThread& t) { t.Cancel(); });
    EXPECT_TRUE(run.cancelled);
    EXPECT_FALSE(run.failed);
    EXPECT_TRUE(run.info.FullPath.empty());
    EXPECT_EQ(run.log, std::vector<std::string>{StartLine(kWatchUrl)});
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(web.Requests().empty());
}

TEST_F(MovieDownloaderThreadTest, ACancelDuringTheTransferLeavesNoFileAndNoCompletionLine) {
    ServeSlowMedia();
    const std::string folder = scratch / "cancelled";
    const RunResult run = Download(kWatchUrl, folder, {}, [](TMovieDownloaderThread& t, std::int64_t position) {
        // Skips the event at position 0, so the stop comes when part of the media has been
        // received.
        if (position > 0) t.Cancel();
    });
    EXPECT_TRUE(run.cancelled);
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.log, std::vector<std::string>{StartLine(kWatchUrl)});
    EXPECT_TRUE(FilesIn(folder).empty());
    // The body has 100 pieces, so so few events mean that the transfer was broken off early.
    EXPECT_LT(run.progress.size(), 5u) << "the transfer stopped";
}

TEST_F(MovieDownloaderThreadTest, AStopWhileTheSiteReadsItsPagesEndsBeforeAnyFileOrTransfer) {
    // Atomic because the server's answer sets it while the main thread reads it.
    std::atomic<bool> headSeen{false};
    web.Script(kMediaHost, "/videoplayback", [&](const FixtureRequest& request) {
        // The HEAD request marks a known point: the site is still gathering its data and the
        // transfer has not begun. Holding the answer back until the stop is sent makes the order
        // certain.
        if (request.method == "HEAD") {
            headSeen = true;
            // Answered once the stop has been sent, however late: the stop comes while the site reads.
            EXPECT_TRUE(WaitUntil([&] { return stopSent.load(); }, std::chrono::seconds(60)));
        }
        return FixtureAnswer::Text(std::string(1000, 'v'), 200, "video/mp4");
    });
    // Finishing early has nothing to keep at this point, so it leaves no path and no folder, like
    // a cancel, and differs in the flag alone.
    for (const bool keep : {false, true}) {
        headSeen = false;
        const std::string folder = scratch / (keep ? "kept" : "cancelled");
        const RunResult run = StopOnceAsked(kWatchUrl, folder, headSeen, keep);
        EXPECT_EQ(run.cancelled, !keep);
        EXPECT_FALSE(run.failed);
        EXPECT_TRUE(run.info.FullPath.empty()) << "nothing was received";
        EXPECT_FALSE(fs::exists(folder));
    }
    // Method and path are joined, so the HEAD request may be there but a GET for the media may
    // not.
    for (const FixtureRequest& request : web.Requests()) EXPECT_NE(request.method + request.path, "GET/videoplayback");
}

TEST_F(MovieDownloaderThreadTest, AStopWhileTheSiteReadsItsPageIsTheStopAndNoFailure) {
    std::atomic<bool> pageAsked{false};
    web.Script("www.youtube.com", "/watch", [&](const FixtureRequest&) {
        pageAsked = true;
        // The title stands behind 200000 blanks, about 2 seconds away, so the stop arrives before
        // the page is complete.
        return Trickle(std::string(200000, ' ') + "<title>港</title>");
    });
    for (const bool keep : {false, true}) {
        pageAsked = false;
        const std::string folder = scratch / (keep ? "kept" : "cancelled");
        const RunResult run = StopOnceAsked(kWatchUrl, folder, pageAsked, keep);
        EXPECT_EQ(run.cancelled, !keep);
        EXPECT_FALSE(run.failed);
        // The broken-off page has no usable data, but the stop explains that, so it must not be
        // logged as an error of the site.
        EXPECT_EQ(run.log, std::vector<std::string>{StartLine(kWatchUrl)}) << "no failure lines";
        EXPECT_TRUE(run.info.FullPath.empty());
        EXPECT_FALSE(fs::exists(folder));
    }
    EXPECT_TRUE(web.Requests("/videoplayback").empty());
}

TEST_F(MovieDownloaderThreadTest, AStopReachesTheSitesNextTransferAlsoWithoutAContentLength) {
    std::atomic<bool> infoAsked{false};
    web.Script("scripted.example.test", "/info", [&](const FixtureRequest&) {
        infoAsked = true;
        return Trickle(std::string(200000, 'i'));
    });
    FixtureAnswer endless = Trickle(std::string(1000, 'v'), "video/x-flv");
    // Without a length and without an end, this transfer could not finish by itself. The limit of
    // 3 seconds bounds the test if the stop should fail to reach it.
    endless.contentLength = false;
    endless.endless = true;
    endless.limit = std::chrono::milliseconds(3000);
    web.Script("scripted.example.test", "/media", endless);
    // With both addresses set, the site reads the info page first, with the file already open, and
    // the stop arrives during that reading.
    script.infoUrl = "http://scripted.example.test/info";
    script.mediaUrl = "http://scripted.example.test/media";
    for (const bool keep : {false, true}) {
        infoAsked = false;
        const std::string folder = scratch / (keep ? "kept" : "cancelled");
        const RunResult run = StopOnceAsked(kScriptedUrl, folder, infoAsked, keep);
        EXPECT_EQ(run.cancelled, !keep);
        EXPECT_FALSE(run.failed);
        // Finishing early keeps the opened file, although it is empty, and logs a normal end with
        // 0 bytes. A cancel removes it and logs nothing more.
        if (keep) {
            EXPECT_EQ(run.log, (std::vector<std::string>{StartLine(kScriptedUrl), "ダウンロード完了 (0 バイト)"}));
            EXPECT_EQ(FilesIn(folder).size(), 1u);
        } else {
            EXPECT_EQ(run.log, std::vector<std::string>{StartLine(kScriptedUrl)});
            EXPECT_TRUE(FilesIn(folder).empty());
        }
    }
    EXPECT_TRUE(web.Requests("/media").empty()) << "the transfer after the stop sent nothing";
}

TEST_F(MovieDownloaderThreadTest, AnErrorOutsideTheProgramsOwnFailsWithItsTextOrOurLine) {
    struct Case {
        const char* error;
        const char* at;
        std::string line;
    };
    // One line each, without the general failure line. The error's own text is logged unchanged,
    // and an error with an empty text or with none at all gets the fixed line. The last case fails
    // after bytes were written, so it also has a file to remove.
    for (const Case& c :
         {Case{"text", "title", "100% regex %s %d failure"}, Case{"empty", "title", "予期しないエラーが発生しました。"},
          Case{"other", "title", "予期しないエラーが発生しました。"}, Case{"boom", "title", "boom"},
          Case{"boom", "movie", "boom"}}) {
        const std::string name = std::string(c.error) + "-" + c.at;
        script.foreignError = c.error;
        script.foreignErrorAt = c.at;
        const std::string folder = scratch / name;
        const RunResult run = Download(kScriptedUrl, folder);
        EXPECT_TRUE(run.endEventSeen) << name;
        EXPECT_TRUE(run.failed) << name;
        EXPECT_EQ(run.log, (std::vector<std::string>{StartLine(kScriptedUrl), c.line})) << name;
        EXPECT_TRUE(FilesIn(folder).empty()) << name;
    }
}

TEST_F(MovieDownloaderThreadTest, AHostileMegabytePageFailsCleanly) {
    std::string page;
    while (page.size() < 1000000) page += "'VIDEO_TITLE': 'x<title><embed ";
    // The piece has 31 characters, so it is repeated more than 32000 times, with title and embed
    // tags that are opened and never closed. The search through them has to come to an end in the
    // ordinary failure for a page without a video.
    web.Script("www.youtube.com", "/watch", FixtureAnswer::Text(page));
    const std::string folder = scratch / "hostile";
    const RunResult run = Download(kWatchUrl, folder);
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.log, (std::vector<std::string>{StartLine(kWatchUrl), "ダウンロードに失敗しました。",
                                                 "動画情報を取得できません。"}));
    // An unclosed title gives no name, so the substitute is used.
    EXPECT_EQ(run.info.Title, L"タイトルが不明なビデオ");
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(MovieDownloaderThreadTest, FinishingNowKeepsWhatWasReceivedAsTheReceivedFile) {
    ServeSlowMedia();
    const std::string folder = scratch / "kept";
    const RunResult run = Download(kWatchUrl, folder, {}, [](TMovieDownloaderThread& t, std::int64_t position) {
        if (position > 0) t.FinishNow();
    });
    EXPECT_FALSE(run.cancelled);
    EXPECT_FALSE(run.failed);
    // Stops the test if there is no path, since the next line asks for the size of that file.
    ASSERT_FALSE(run.info.FullPath.empty());
    const auto kept = fs::file_size(platform::WideToUtf8(run.info.FullPath));
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, 200000u);
    // The line gives the size of the kept file and not the 200000 bytes that were announced.
    EXPECT_EQ(run.log, (std::vector<std::string>{StartLine(kWatchUrl),
                                                 "ダウンロード完了 (" + std::to_string(kept) + " バイト)"}));
}

TEST_F(MovieDownloaderThreadTest, AnAnsweredLogInIsTriedAgainAndDownloads) {
    script.accountKey = "Mixi";
    std::vector<std::string> asked;
    const RunResult run = Download(kScriptedUrl, scratch / "account", [&](TMovieDownloaderThread& t) {
        // The handler gets empty fields, fills them in and sets `ok`; without `ok` the answer
        // would not count.
        t.OnAccountNeeded = [&](AnsiString key, AnsiString& userName, AnsiString& password, bool& ok) {
            asked.push_back(key + (platform::IsMainThread() ? " on the main thread" : " elsewhere") + " [" + userName +
                            "/" + password + "]");
            userName = "user";
            password = "pass";
            ok = true;
        };
    });
    EXPECT_EQ(asked, std::vector<std::string>{"Mixi on the main thread [/]"});
    // The first attempt asked for the log-in and the second went through.
    EXPECT_EQ(script.attempts, 2);
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(ReadTextFile(platform::WideToUtf8(run.info.FullPath)), script.media);
    EXPECT_EQ(run.log.back(), "ダウンロード完了 (" + std::to_string(script.media.size()) + " バイト)");
}

TEST_F(MovieDownloaderThreadTest, AnUnansweredLogInEndsWithoutAFilePath) {
    script.accountKey = "Mixi";
    const auto refuse = [](TMovieDownloaderThread& t) {
        t.OnAccountNeeded = [](AnsiString, AnsiString&, AnsiString&, bool&) {};
    };
    // The first run has no handler at all, the second one has a handler that leaves `ok` as it is.
    // Both end alike: no file had been opened yet, so the missing log-in is logged but is not a
    // failure.
    for (const auto& prepare :
         {std::function<void(TMovieDownloaderThread&)>(), std::function<void(TMovieDownloaderThread&)>(refuse)}) {
        const RunResult run = Download(kScriptedUrl, scratch / "account", prepare);
        EXPECT_FALSE(run.failed);
        EXPECT_FALSE(run.cancelled);
        EXPECT_TRUE(run.info.FullPath.empty());
        EXPECT_EQ(run.log, (std::vector<std::string>{StartLine(kScriptedUrl),
                                                     "動画をダウンロードするにはログインする必要があります。"}));
    }
}

TEST_F(MovieDownloaderThreadTest, ALaterAttemptReusesAndEmptiesTheFileOfTheFirst) {
    script.accountKey = "Mixi";
    script.accountInMovie = true;
    const std::string folder = scratch / "again";
    const RunResult run = Download(kScriptedUrl, folder, [](TMovieDownloaderThread& t) {
        t.OnAccountNeeded = [](AnsiString, AnsiString& userName, AnsiString& password, bool& ok) {
            userName = "user";
            password = "pass";
            ok = true;
        };
    });
    EXPECT_FALSE(run.failed);
    // The first attempt had already opened a file. The second writes into that same file and does
    // not leave a half-filled one beside its own.
    EXPECT_EQ(FilesIn(folder).size(), 1u);
    EXPECT_EQ(ReadTextFile(platform::WideToUtf8(run.info.FullPath)), std::string(10, 'y'));
}

TEST_F(MovieDownloaderThreadTest, ALogInAskedForAfterTheFileWasOpenedAndNotAnsweredIsAFailure) {
    script.accountKey = "Mixi";
    script.accountInMovie = true;
    const std::string folder = scratch / "half";
    const RunResult run = Download(kScriptedUrl, folder);
    // Here the log-in was asked for when the file was open, and that makes the run a failure,
    // unlike a log-in asked for with the title. The 100 bytes written so far are removed with the
    // file.
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.log.back(), "動画をダウンロードするにはログインする必要があります。");
    EXPECT_TRUE(FilesIn(folder).empty());
}

TEST_F(MovieDownloaderThreadTest, TheCompletionLineShowsAWholeSizeBeyond32Bits) {
    // 3 * 1073741824 + 5 = 3221225477, above the largest signed 32-bit number, 2147483647. Held in
    // such a number the size would be shown as -1073741819.
    script.sparseSize = 3LL * 1024 * 1024 * 1024 + 5;
    const RunResult run = Download(kScriptedUrl, scratch / "big");
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.log.back(), "ダウンロード完了 (3221225477 バイト)");
    EXPECT_EQ(fs::file_size(platform::WideToUtf8(run.info.FullPath)), 3221225477u);
}

TEST_F(MovieDownloaderThreadTest, AFileAlreadyUnderTheChosenNameGetsANumberedName) {
    // Every run gets the same GUID, so the second finds the first one's file under that name.
    SetGuidSourceForTesting([](TGuid& guid) {
        guid = TGuid{0x0123abcd, 0x4567, 0x89ef, {1, 2, 3, 4, 5, 6, 7, 8}};
        return true;
    });
    const std::string folder = scratch / "taken";
    const RunResult first = Download(kScriptedUrl, folder);
    const RunResult second = Download(kScriptedUrl, folder);
    // The source is shared by the whole process, so it is put back before the checks and does not
    // reach later tests.
    SetGuidSourceForTesting(nullptr);
    EXPECT_NE(first.info.FullPath, second.info.FullPath);
    // The number goes between the name and the extension, and BaseName contains it, so folder,
    // name and extension still add up to the full path.
    EXPECT_EQ(second.info.BaseName, first.info.BaseName + L"(1)") << "the name of the file written";
    EXPECT_EQ(second.info.FullPath, second.info.Folder + second.info.BaseName + L".flv");
    EXPECT_EQ(FilesIn(folder).size(), 2u);
}

}  // namespace
