// The built orbitClipRec as the main program runs it, recording from the sites: niconico live's API
// and Lumicast's channel on the fixture web, nginx-rtmp for the streams, the scripted comment
// server. Its UTF-16 output goes through the main program's report parser.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

#include "app/tasks/RecParser.h"
#include "common/MutexNames.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/text/Encoding.h"
#include "platform/xml/XmlDocument.h"
#include "tests/lumicast/LumicastService.h"
#include "tests/recorder/CommentServer.h"
#include "tests/recorder/FlvFile.h"
#include "tests/recorder/NginxRtmpPeer.h"
#include "tests/recorder/NicoLiveService.h"
#include "tests/recorder/Utf16Le.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

namespace {

using boost::asio::awaitable;
using nicotest::Broadcast;
using namespace std::chrono_literals;

// The full text of the request expected for a live broadcast; the attribute order counts, since
// the tests compare strings.
const std::string kLiveRequest = "<thread thread=\"1000001\" res_from=\"-1000\" version=\"20061206\"/>";
// Starts with the three bytes of the UTF-8 byte order mark, the ones IsCompleteDocument cuts off
// before parsing.
const std::string kXmlHead = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<message>\r\n";

bool Contains(const std::vector<std::wstring>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), platform::Utf8ToWide(line)) != lines.end();
}

// The comment file of the recording `flv`.
std::string CommentsOf(const std::wstring& flv) {
    // Cuts at the last dot, so "/x/title(1).flv" leads to "/x/title(1).xml".
    const std::string path = platform::WideToUtf8(flv);
    return ReadTextFile(path.substr(0, path.rfind('.')) + ".xml");
}

// A document the main program's XML reader takes, ending as the recorder leaves it.
bool IsCompleteDocument(const std::string& xml) {
    // The check of the ending comes first and also guards substr(3): a text that ends with
    // "</message>" has at least ten bytes, so the cut cannot throw.
    platform::XmlDocument document;
    return xml.ends_with("</message>") && document.loadXML(platform::Utf8ToWide(xml.substr(3)));
}

// Runs the real recorder process against local servers. A test scripts the site's answers, calls
// Route, starts the recorder, publishes a clip once the recorder plays, and then calls Finish or
// Kill. These two and WaitForLine refresh `output`, from which Reports, ReportKeys and
// ExpectNoSecrets read, so the checks come after one of them.
class OrbitClipRecSiteTest : public ::testing::Test {
protected:
    // One nginx for every test, with a 3-second clip to publish and three 1-second time-shift
    // parts of user 77 in its media folder.
    static void SetUpTestSuite() {
        serverFolder = std::make_unique<ScratchFolder>();
        nginx = std::make_unique<NginxRtmpPeer>(serverFolder->path());
        clip = nginx->MediaFolder() + "/clip.flv";
        // The result is kept here and asserted in SetUp, so a clip that could not be made fails
        // each test of the suite. After the first failure the && skips the remaining clips.
        mediaReady = MakeClip(clip, 3);
        for (const char* part : {"p1", "p2", "p3"}) {
            // The name p1.flv_77_0.flv holds the part's file name and the user id 77, which is the
            // default userId of Broadcast. Changing either there or in the quesheet of the
            // time-shift test means renaming these files.
            mediaReady = mediaReady && MakeClip(nginx->MediaFolder() + "/" + part + ".flv_77_0.flv", 1);
        }
    }

    static void TearDownTestSuite() {
        // nginx goes before the folder it was given to work in.
        nginx.reset();
        serverFolder.reset();
    }

    void SetUp() override {
        // Without the main program's mutex the recorder ends with no output, and the later checks
        // would fail without showing why.
        ASSERT_TRUE(mainProgram);
        ASSERT_TRUE(nginx->Ready()) << nginx->ErrorLog();
        ASSERT_TRUE(mediaReady);
    }

    void TearDown() override {
        // Prints for a failed test only. The recorder's part is the last snapshot in `output`, so
        // lines written after the last wait are absent from it.
        if (!HasFailure()) return;
        std::string lines;
        for (const std::wstring& line : Utf16Lines(output)) lines += platform::WideToUtf8(line) + "\n";
        std::printf("--- recorder\n%s--- trace\n%s--- nginx\n%s---\n", lines.c_str(), ReadTextFile(trace).c_str(),
                    nginx->ErrorLog().c_str());
    }

    // Sends the sites' hosts to the fixture web, the RTMP host's port 1935 to nginx and the
    // comment host to `comments`.
    void Route(const CommentServer* comments = nullptr) {
        // An entry reads "host:port=address:port". The recorder keeps using port 1935 in its URLs
        // while the connection goes to the port nginx listens on.
        std::vector<std::string> routes = {std::string(nicotest::kRtmpHost) + ":1935=127.0.0.1:" + nginx->Port128()};
        if (comments) routes.push_back(std::string(nicotest::kCommentHost) + ":2805=127.0.0.1:" + comments->Port());
        for (const std::string& route : web.Routes()) routes.push_back(route);
        scope.reset();  // the scope before goes first, restoring what it replaced
        scope = std::make_unique<HostOverrideScope>(routes);
    }

    // Starts the recorder with the main program's options and `extra` before the URL.
    void StartRecorder(const std::string& url, std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {ORBITCLIPREC, "--unicode-log", "--output-dir", folder.path()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(url);
        recorder = std::make_unique<BackgroundProgram>(argv);
        ASSERT_TRUE(recorder->Started());
    }

    // Waits until the recorder wrote `count` lines that start with `text`.
    bool WaitForLine(const std::string& text, int count = 1, std::chrono::seconds limit = 20s) {
        // Compares decoded lines, as the output is UTF-16. The whole output so far is counted on
        // each check, so lines written before the call count too: "! size:" with a count of 2 is
        // met by the second size report since the start.
        const std::wstring wanted = platform::Utf8ToWide(text);
        const bool found = recorder->WaitForOutput(
            [&](const std::string& bytes) {
                const auto lines = Utf16Lines(bytes);
                return std::count_if(lines.begin(), lines.end(),
                                     [&](const std::wstring& l) { return l.starts_with(wanted); }) >= count;
            },
            static_cast<int>(std::chrono::milliseconds(limit).count()));
        // Taken after a timeout as well, so that TearDown can show what the recorder did write.
        output = recorder->Output();
        return found;
    }

    // Waits for the recorder's end; its exit code.
    int Finish(int limitMs = 30000) {
        // The process can end while its last output is still being read, hence the second wait
        // before the snapshot. The checks are EXPECT because an ASSERT cannot stand in a function
        // that returns a value.
        EXPECT_TRUE(recorder->Wait(limitMs)) << "the recorder ended";
        EXPECT_TRUE(recorder->WaitForOutputEnd(limitMs)) << "the recorder's output closed";
        output = recorder->Output();
        return recorder->ExitCode();
    }

    // Kills the recorder as the main program stops it.
    void Kill() {
        // The snapshot has to come first, since the output is read through the object that the
        // reset destroys.
        output = recorder->Output();
        recorder.reset();
    }

    // The reports of the output as the main program's parser reads them.
    TRecParser Reports() const {
        // A new parser reads the whole output on each call, so the reports cover the run from its
        // first line.
        TRecParser parser(platform::Utf8ToWide(folder.path()));
        for (const std::wstring& line : Utf16Lines(output)) parser.ParseLine(line);
        return parser;
    }

    // The report lines' keys in order: "title", "file_path", "size".
    std::vector<std::string> ReportKeys() const {
        std::vector<std::string> keys;
        for (const std::wstring& line : Utf16Lines(output)) {
            const std::string text = platform::WideToUtf8(line);
            // In "! size:" the colon is at index 6, and 6 - 2 gives the four characters "size"
            // after the "! " prefix.
            if (text.starts_with("! ")) keys.push_back(text.substr(2, text.find(':') - 2));
        }
        return keys;
    }

    // Neither ticket nor the log-in cookie reaches the output.
    void ExpectNoSecrets(const std::vector<std::string>& secrets) const {
        // The lines are decoded first, because a search for a plain byte string in UTF-16 output
        // would find nothing and the check would pass for the wrong reason.
        std::string text;
        for (const std::wstring& line : Utf16Lines(output)) text += platform::WideToUtf8(line) + "\n";
        for (const std::string& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }

    inline static std::unique_ptr<ScratchFolder> serverFolder;
    inline static std::unique_ptr<NginxRtmpPeer> nginx;
    inline static std::string clip;
    inline static bool mediaReady = false;

    // The order of the members matters. They are destroyed in reverse, so the recorder goes first,
    // then the host routes, and the folders, the web server and the mutex it uses go after it.
    std::unique_ptr<platform::NamedMutex> mainProgram = platform::NamedMutex::Create(mutexnames::kMainApp);
    FreshCookieStore cookies;
    FixtureWebServer web;
    ScratchFolder folder;
    ScratchFolder traceFolder;
    // Has to stay between traceFolder and tracing: it is built from the one and handed to the
    // other. The variable is set before a test body starts the recorder, which inherits it.
    std::string trace = traceFolder / "trace.log";
    ScopedEnv tracing{"ORBITCLIP3_TRACE_FILE", trace};
    std::unique_ptr<HostOverrideScope> scope;
    std::unique_ptr<BackgroundProgram> recorder;
    std::string output;
};

// A comment server that answers the live request with `chats` and stays until the recorder leaves.
CommentServer::Script LiveComments(std::string chats) {
    // The chats are captured by value because the script runs after LiveComments has returned.
    // Holding the connection open leaves it to the recorder to end the session.
    return [chats](CommentConnection& connection) -> awaitable<void> {
        co_await connection.ReadRequest();
        co_await connection.Send(nicotest::ThreadMessage("last_res=\"2\"") + chats);
        co_await connection.WaitForClose(60s);
    };
}

// The full path of a live recording: stream, reports, codecs, comment request and comment file.
// Publishing begins only after the ">> play:" line, so the recorder is already waiting for the
// stream; when the clip runs out the stream ends and the recorder exits with 0.
TEST_F(OrbitClipRecSiteTest, RecordsANicoLiveBroadcastWithItsComments) {
    nicotest::StoreSessionCookie();
    Broadcast broadcast;
    broadcast.mainContent = "rtmp:rtmp://rtmp.example.test:1935/live,camera1";
    nicotest::ServeLiveApi(web, nicotest::PlayerStatusXml(broadcast));
    // The second chat holds a bare line feed, which the comment file below shows as CR LF. It also
    // lacks most attributes, which must not be filled in.
    const std::string chats =
        nicotest::ChatMessage("no=\"1\" vpos=\"10\" date=\"1420070401\" user_id=\"u1\"", "こんばんは") +
        nicotest::ChatMessage("no=\"2\" mail=\"184\"", "二行の\nコメント");
    CommentServer comments(LiveComments(chats));
    Route(&comments);

    StartRecorder(nicotest::kWatchUrl);
    ASSERT_TRUE(WaitForLine(">> play:"));
    const auto publisher = PublishLive(nginx->Port128(), "camera1", clip);
    EXPECT_EQ(Finish(), 0);
    EXPECT_TRUE(publisher->Wait(5000));
    const auto lines = Utf16Lines(output);
    EXPECT_TRUE(Contains(lines, "ライブストリームが終了しました。"));

    const TRecParser reports = Reports();
    ASSERT_EQ(reports.Files.size(), 1u);
    const TDownloadedFileInfo& file = reports.Files[0];
    EXPECT_EQ(file.Title, L"夜の港 & 灯台");
    // The title's "&" travels as "&amp;" in the XML and has to be back as a plain "&" in both the
    // reported title and the file name.
    EXPECT_EQ(file.FullPath, platform::Utf8ToWide(folder / "夜の港 & 灯台.flv"));
    EXPECT_GT(reports.Size, 0u);
    EXPECT_GT(std::stoi(reports.Time), 0);
    const std::vector<std::string> keys = ReportKeys();
    // Three is the least a recording reports: the title, the path and one size. More size lines
    // may follow, depending on timing, but no other key.
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[0], "title");
    EXPECT_EQ(keys[1], "file_path");
    for (std::size_t i = 2; i < keys.size(); ++i) EXPECT_EQ(keys[i], "size");
    EXPECT_EQ(ProbeCodecs(platform::WideToUtf8(file.FullPath)), (std::set<std::string>{"h264", "mp3"}));

    ASSERT_TRUE(comments.Finish());
    // One request in the list also shows that the recorder asked only once.
    EXPECT_EQ(comments.Requests(), std::vector<std::string>{kLiveRequest});
    // The thread message that came first and the NULs between messages have no place in the file.
    EXPECT_EQ(
        CommentsOf(file.FullPath),
        kXmlHead +
            "<chat thread=\"1000001\" no=\"1\" vpos=\"10\" date=\"1420070401\" user_id=\"u1\">こんばんは</chat>\r\n"
            "<chat thread=\"1000001\" no=\"2\" mail=\"184\">二行の\r\nコメント</chat>\r\n"
            "</message>");
    ExpectNoSecrets({broadcast.ticket, nicotest::kSessionValue});
}

TEST_F(OrbitClipRecSiteTest, RecordsAnAkamaiBroadcastByItsTicketedStream) {
    Broadcast broadcast;
    broadcast.mainContent = "akamai:rtmp://rtmp.example.test:1935/live,camera2";
    // The ticket's stream name has to equal the one after the comma in mainContent, here camera2.
    broadcast.streamTickets = {{"camera2", "akamai-ticket-31c94e"}};
    nicotest::ServeLiveApi(web, nicotest::PlayerStatusXml(broadcast));
    CommentServer comments(LiveComments(""));
    Route(&comments);

    StartRecorder(nicotest::kWatchUrl);
    ASSERT_TRUE(WaitForLine(">> play:"));
    const auto publisher = PublishLive(nginx->Port128(), "camera2", clip);
    EXPECT_EQ(Finish(), 0);
    const TRecParser reports = Reports();
    ASSERT_EQ(reports.Files.size(), 1u);
    EXPECT_GT(reports.Size, 0u);
    EXPECT_EQ(ProbeCodecs(platform::WideToUtf8(reports.Files[0].FullPath)), (std::set<std::string>{"h264", "mp3"}));
    // The stream's own ticket has to stay out of the output just like the connection ticket.
    ExpectNoSecrets({"akamai-ticket-31c94e", broadcast.ticket});
}

TEST_F(OrbitClipRecSiteTest, RecordsTheThreePartsOfATimeshiftBroadcast) {
    nicotest::StoreSessionCookie();
    // The recorded parts lie in nginx's "vod" application.
    Broadcast broadcast;
    broadcast.archive = "1";
    // An empty mainContent drops the contents_list, so the que elements alone say what to play.
    broadcast.mainContent.clear();
    broadcast.rtmpUrl = "rtmp://rtmp.example.test:1935/vod";
    for (const char* part : {"p1", "p2", "p3"}) {
        broadcast.quesheet.push_back(std::string("/publish ") + part + " rtmp://rtmp.example.test:1935/vod,/content/" +
                                     part + ".flv");
    }
    nicotest::ServeLiveApi(web, nicotest::PlayerStatusXml(broadcast), "waybackkey=wbk.1234");
    CommentServer comments([](CommentConnection& connection) -> awaitable<void> {
        co_await connection.ReadRequest();
        co_await connection.Send(nicotest::ThreadMessage("last_res=\"1\"") +
                                 nicotest::ChatMessage("no=\"1\"", "過去の"));
        co_await connection.WaitForClose(60s);
    });
    Route(&comments);

    // The retry options are there to be overruled: the recorder has to announce that automatic
    // retry is off for time shift. No publisher is needed, as nginx serves the parts from its
    // media folder.
    StartRecorder(nicotest::kWatchUrl, {"--retire-time", "10", "--retry-interval", "1"});
    EXPECT_EQ(Finish(), 0);
    const auto lines = Utf16Lines(output);
    EXPECT_TRUE(Contains(lines, "タイムシフト動画のダウンロード時は自動再試行はオフになります。"));
    const TRecParser reports = Reports();
    ASSERT_EQ(reports.Files.size(), 3u);
    // All three parts share one title, so the second and third file get "(1)" and "(2)" instead of
    // replacing the first.
    const std::vector<std::string> names = {"夜の港 & 灯台.flv", "夜の港 & 灯台(1).flv", "夜の港 & 灯台(2).flv"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(reports.Files[i].Title, L"夜の港 & 灯台");
        EXPECT_EQ(reports.Files[i].FullPath, platform::Utf8ToWide(folder / names[i]));
        EXPECT_EQ(ProbeCodecs(folder / names[i]), (std::set<std::string>{"h264", "mp3"})) << names[i];
    }
    // The three videos share a single comment file, named after the first part. Listing the folder
    // would reveal a second one such as "(1).xml".
    std::vector<std::string> xml;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        if (entry.path().extension() == ".xml") xml.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(xml, std::vector<std::string>{"夜の港 & 灯台.xml"});
    EXPECT_EQ(CommentsOf(reports.Files[0].FullPath),
              kXmlHead + "<chat thread=\"1000001\" no=\"1\">過去の</chat>\r\n</message>");

    // One key request serves the whole recording, although there are three parts. It carries the
    // cookie stored at the start of the test.
    const auto keys = web.Requests("/api/getwaybackkey");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].Header("Cookie"), std::string("user_session=") + nicotest::kSessionValue + ";");
    ASSERT_TRUE(comments.Finish());
    // The key is what follows "waybackkey=" in the API's answer, and 77 is the broadcast's user
    // id.
    EXPECT_EQ(comments.Requests(),
              std::vector<std::string>{"<thread thread=\"1000001\" res_from=\"-1000\" version=\"20061206\" "
                                       "when=\"1420070520\" waybackkey=\"wbk.1234\" user_id=\"77\"/>"});
    ExpectNoSecrets({broadcast.ticket, nicotest::kSessionValue});
}

TEST_F(OrbitClipRecSiteTest, RecordsALumicastChannelThroughACdnAddressWithoutPort) {
    // The server address names no port, and the log line below shows the recorder filling in 1935,
    // RTMP's default. That is also the port Route sends to nginx. Route gets no comment server
    // here.
    lumicasttest::ServeLiveChannel(
        web, lumicasttest::ChannelPage(),
        lumicasttest::GetVideoAnswer(lumicasttest::LiveStreamResult("online", "rtmp://rtmp.example.test/live", "")));
    Route();
    StartRecorder(lumicasttest::kChannelUrl);
    ASSERT_TRUE(WaitForLine(">> play:"));
    const auto publisher = PublishLive(nginx->Port128(), "live_4711", clip);
    EXPECT_EQ(Finish(), 0);
    const auto lines = Utf16Lines(output);
    EXPECT_TRUE(Contains(lines, "サーバー: rtmp.example.test:1935"));
    const TRecParser reports = Reports();
    ASSERT_EQ(reports.Files.size(), 1u);
    EXPECT_EQ(reports.Files[0].Title, L"港の灯台ライブ");
    EXPECT_GT(reports.Size, 0u);
    EXPECT_EQ(ProbeCodecs(platform::WideToUtf8(reports.Files[0].FullPath)), (std::set<std::string>{"h264", "mp3"}));
}

// Two ways to end without a recording: a channel that is offline is a normal end with exit code 0,
// while a page without a channel id is an error with 255.
TEST_F(OrbitClipRecSiteTest, ALumicastChannelThatCannotBeRecorded) {
    struct Case {
        std::string page, answer;
        std::string line;
        int exitCode;
    };
    const Case cases[] = {
        {lumicasttest::ChannelPage(),
         lumicasttest::GetVideoAnswer(lumicasttest::LiveStreamResult("offline", "rtmp://rtmp.example.test/live", "")),
         "この放送は終了しています。", 0},
        {lumicasttest::ChannelPage("lumicast.vars.userId=5;"), "", "channel id not found.", 255},
    };
    for (const Case& c : cases) {
        // Scripted anew for each case, before the recorder starts. Finish then replaces `output`,
        // so the last line checked belongs to this case's run.
        lumicasttest::ServeLiveChannel(web, c.page, c.answer);
        Route();
        StartRecorder(lumicasttest::kChannelUrl);
        EXPECT_EQ(Finish(), c.exitCode) << c.line;
        const auto lines = Utf16Lines(output);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), platform::Utf8ToWide(c.line));
    }
    // Checked once after both cases, as they share the folder: neither may leave even an empty
    // video or comment file.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// Stops the recorder without warning at two moments and reads what lies on disk. Both files have
// to be usable at that point, so they cannot depend on work done at a regular exit.
TEST_F(OrbitClipRecSiteTest, AKilledRecorderLeavesFilesThatRead) {
    nicotest::ServeLiveApi(web, nicotest::PlayerStatusXml(Broadcast()));
    const std::string chat = nicotest::ChatMessage("no=\"1\"", "途中");
    struct Case {
        std::string name;
        std::vector<std::string> options;
        std::string publishSeconds;  // of the clip; all of it when empty
        std::string killAt;          // the line after which the recorder is killed
        int count;                   // of those lines
    };
    // The first case kills after the second size report, while data is being recorded. The second
    // publishes one second of the clip, so the stream ends early and the kill falls into the
    // one-minute wait before the next try.
    const Case cases[] = {
        {"mid-session", {}, "", "! size:", 2},
        {"during the wait",
         {"--retire-time", "1", "--retry-interval", "1"},
         "1",
         "次の再試行まで待機します... (1分)",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case keeps the file name the same; in a shared one the second
        // recording would meet the first one's files. StartRecorder always passes the fixture's
        // `folder`, so the arguments are put together here.
        ScratchFolder into;
        CommentServer comments(LiveComments(chat));
        Route(&comments);
        std::vector<std::string> argv = {ORBITCLIPREC, "--unicode-log", "--output-dir", into.path()};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(nicotest::kWatchUrl);
        recorder = std::make_unique<BackgroundProgram>(argv);
        ASSERT_TRUE(WaitForLine(">> play:"));
        const auto publisher = PublishLive(nginx->Port128(), "stream", clip, c.publishSeconds);
        ASSERT_TRUE(WaitForLine(c.killAt, c.count));
        Kill();

        const std::string path = into / "夜の港 & 灯台.flv";
        const FlvFile file = ReadFlvFile(path);
        EXPECT_TRUE(file.Valid);
        // The file may not end within a tag, even though the process had no chance to finish its
        // writing.
        EXPECT_FALSE(file.Truncated);
        // Type 9 is FLV's video tag, so the file has to hold picture data and not just a valid
        // header.
        EXPECT_FALSE(TagsOfType(file, 9, 5).empty());
        const std::string xml = ReadTextFile(into / "夜の港 & 灯台.xml");
        // The closing "</message>" has to be there although the comment connection was still open
        // in the first case, so it cannot wait for the end of the recording.
        EXPECT_TRUE(IsCompleteDocument(xml)) << xml;
        EXPECT_NE(xml.find("途中"), std::string::npos);
    }
}

}  // namespace
