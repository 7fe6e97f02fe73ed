/*
 * Drives TDevToolsConversation through linking, asking for the window info and closing, with a
 * fixture web server in place of a browser. SetLink asks /json/version on port 9222, can fall back
 * to the port named in the profile's DevToolsActivePort file, and when no link comes about starts
 * the "FireFox" of the program folder. RequestData then reads /json/list over the open link. Host
 * overrides decide whether port 9222 leads to the fixture server or nowhere, and a shell script
 * stands in for the browser, so the tests observe the requests the server received and the lines
 * the script logged.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/browser/DevToolsConversation.h"
#include "platform/process/ProgramPath.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TextLines.h"
#include "tests/support/WaitingFifo.h"

namespace {

constexpr const char* kTopic = "WWW_GetWindowInfo";
constexpr const char* kItem = "0xFFFFFFFF";

// The fixture server as the DevTools endpoint 127.0.0.1:9222, and a program folder of the test's
// own, where a stub "FireFox" may lie that writes its arguments to a log. The started browsers'
// profile goes with the test.
class DevToolsConversationTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so the folder and the server can be used.
    // Tests that need another version answer script the same path again.
    DevToolsConversationTest() {
        platform::SetProgramFolderForTesting(program.path());
        web.Script("127.0.0.1", "/json/version", FixtureAnswer::Text(R"({"Browser":"Fake/1.0"})"));
    }
    // Runs before the members are destroyed, so the program folder setting is taken back while the
    // scratch folder it named still exists.
    ~DevToolsConversationTest() override {
        platform::SetProgramFolderForTesting("");
        std::filesystem::remove_all(DevToolsProfileFolder());
    }

    // Counts the attempts to link, since SetLink is what asks for the version.
    std::size_t Connects() const { return web.Requests("/json/version").size(); }
    void WriteFireFox() {
        // "$*" joins the arguments into one line and ">>" appends it, so one start is one line of
        // the log.
        WriteTextFile(program / "FireFox", "#!/bin/sh\necho \"$*\" >> '" + log + "'\n");
        // Without the execute permission the script could not be started.
        chmod((program / "FireFox").c_str(), 0755);
    }
    // The stub's starts, once there are `count`.
    std::vector<std::string> Starts(std::size_t count) {
        // The stub runs as a process of its own and may write its line after SetLink has returned,
        // hence the polling. When the time runs out the lines found so far are returned, and the
        // caller's comparison fails.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (LinesStartingWith(ReadTextFile(log), "").size() < count && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return LinesStartingWith(ReadTextFile(log), "");
    }

    FreshCookieStore cookies;
    FixtureWebServer web;
    // Declared after `web`, whose port it needs; `log` likewise has to follow `program`.
    HostOverrideScope routes{{"127.0.0.1:9222=127.0.0.1:" + std::to_string(web.HttpPort())}};
    ScratchFolder program;
    const std::string log = program / "starts.log";
    TDevToolsConversation conversation;
};

TEST_F(DevToolsConversationTest, EveryServiceButThoseWithoutAnEndpointLinksOnTheWindowInfoTopic) {
    struct Case {
        const char* service;
        const char* topic;
        bool links;
    };
    // The second case spells the topic in lower case and still links, so the topic's case does not
    // matter. The last has a good service with a wrong topic.
    const Case cases[] = {
        {"Opera", kTopic, true},         {"Firefox", "www_getwindowinfo", true},
        {"firefox-esr", kTopic, true},   {"IExplore", kTopic, false},
        {"sleipnir", kTopic, false},     {"", kTopic, false},
        {"Opera", "WWW_OpenURL", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.service) + " " + c.topic);
        // Starts the request count afresh, so that Connects() below speaks of this case alone; the
        // version answer is then scripted again.
        web.Reset();
        web.Script("127.0.0.1", "/json/version", FixtureAnswer::Text(R"({"Browser":"Fake/1.0"})"));
        EXPECT_EQ(conversation.SetLink(c.service, c.topic), c.links);
        // The IExplore case follows one that linked, so this also pins that a refused SetLink
        // leaves no earlier conversation open.
        EXPECT_EQ(conversation.IsOpen(), c.links);
        EXPECT_EQ(Connects(), c.links ? 1u : 0u) << "no endpoint is asked for the others";
    }
}

TEST_F(DevToolsConversationTest, OnlyAVersionObjectOpensTheConversation) {
    // An array, broken JSON, a proper object under status 404, and a redirect: neither the status
    // nor the body alone is enough, and the redirect does not count as an answer.
    for (const FixtureAnswer& answer :
         {FixtureAnswer::Text("[]"), FixtureAnswer::Text("{"), FixtureAnswer::Text(R"({"Browser":"x"})", 404),
          FixtureAnswer::Redirect(302, "http://127.0.0.1:9222/json/version")}) {
        SCOPED_TRACE(answer.body);
        web.Script("127.0.0.1", "/json/version", answer);
        EXPECT_FALSE(conversation.SetLink("Opera", kTopic));
        EXPECT_FALSE(conversation.IsOpen());
    }
}

TEST_F(DevToolsConversationTest, AFailedLinkStartsTheServiceApplicationOnceAndTriesAgain) {
    web.Script("127.0.0.1", "/json/version", FixtureAnswer::Text("no endpoint", 404));
    EXPECT_FALSE(conversation.SetLink("Opera", kTopic));
    EXPECT_EQ(Connects(), 1u) << "no service application to start";

    WriteFireFox();
    // IExplore is refused without a request, yet the service application is started for it as
    // well.
    EXPECT_FALSE(conversation.SetLink("IExplore", kTopic));
    EXPECT_EQ(Starts(1),
              std::vector<std::string>{"--user-data-dir=" + DevToolsProfileFolder() + " --remote-debugging-port=0"})
        << "whatever was asked for";
    EXPECT_FALSE(conversation.SetLink("Opera", kTopic));
    EXPECT_EQ(Starts(2).size(), 2u);
    // The first Opera link made one request, IExplore none, and the last link two: 1 + 0 + 2 = 3.
    EXPECT_EQ(Connects(), 3u) << "once before the start and once after it";
}

TEST_F(DevToolsConversationTest, TheWindowInfoIsTheFirstPageAsDdeQuotedIt) {
    // The first entry is not of type "page" and must be passed over. The page's address and title
    // hold quotes and commas, which test the quoting: a quote inside a field is doubled, a comma
    // stays as it is.
    web.Script("127.0.0.1", "/json/list",
               FixtureAnswer::Text(R"([{"type":"other","url":"http://o/"},)"
                                   R"({"type":"page","url":"http://a.test/\"x\",y","title":"T \"t\", u"}])"));
    EXPECT_EQ(conversation.RequestData(kItem, 1000), "") << "not linked";
    EXPECT_TRUE(web.Requests("/json/list").empty());
    ASSERT_TRUE(conversation.SetLink("Opera", kTopic));
    EXPECT_EQ(conversation.RequestData(kItem, 1000), R"("http://a.test/""x"",y","T ""t"", u")");
    EXPECT_EQ(conversation.RequestData("0xffffffff", 1000), R"("http://a.test/""x"",y","T ""t"", u")");
    // The topic's name is not an item, so the answer is empty and no page list is fetched: the
    // count of 2 below comes from the two spellings of the item.
    EXPECT_EQ(conversation.RequestData("WWW_GetWindowInfo", 1000), "");
    EXPECT_EQ(web.Requests("/json/list").size(), 2u);
    web.Script("127.0.0.1", "/json/list", FixtureAnswer::Text(R"([{"type":"page","url":"http://a.test/"}])"));
    EXPECT_EQ(conversation.RequestData(kItem, 1000), R"("http://a.test/","")") << "a page without a title";
}

TEST_F(DevToolsConversationTest, NothingListeningOrNoAnswerInTimeClosesTheConversation) {
    ASSERT_TRUE(conversation.SetLink("Opera", kTopic));
    FixtureAnswer late = FixtureAnswer::Text("[]");
    // One byte every 5 seconds: the two-byte body cannot be complete within the 200 milliseconds
    // allowed below.
    late.chunk = 1;
    late.interval = std::chrono::seconds(5);
    web.Script("127.0.0.1", "/json/list", late);
    EXPECT_EQ(conversation.RequestData(kItem, 200), "");
    EXPECT_TRUE(conversation.TimedOut());
    EXPECT_FALSE(conversation.IsOpen());
    // The time-out closed the link, so this call sends nothing and clears the time-out mark, and
    // the request count stays at 1.
    EXPECT_EQ(conversation.RequestData(kItem, 200), "");
    EXPECT_FALSE(conversation.TimedOut()) << "not asked";
    EXPECT_EQ(web.Requests("/json/list").size(), 1u);

    ASSERT_TRUE(conversation.SetLink("Opera", kTopic));
    {
        // Lives for this one request. A failed connection closes the link as a time-out does, but
        // is not reported as one; after the block port 9222 is served again, as the next SetLink
        // shows.
        HostOverrideScope gone({"127.0.0.1:9222=unresolvable"});
        EXPECT_EQ(conversation.RequestData(kItem, 200), "");
    }
    EXPECT_FALSE(conversation.TimedOut());
    EXPECT_FALSE(conversation.IsOpen());
    ASSERT_TRUE(conversation.SetLink("Opera", kTopic));
    conversation.CloseLink();
    EXPECT_FALSE(conversation.IsOpen());
}

// A browser the program started writes the port it chose into its profile: the link takes it
// when nothing serves on 9222, and only a port that the file names in full.
TEST_F(DevToolsConversationTest, WithoutAnEndpointOn9222TheStartedBrowsersPortIsLinked) {
    const std::string port = std::to_string(web.HttpPort());
    // The fixture's real port leads to itself, so that it can be reached when the port file names
    // it, while 9222 cannot.
    HostOverrideScope nothingOn9222({"127.0.0.1:9222=unresolvable", "127.0.0.1:" + port + "=127.0.0.1:" + port});
    const std::string portFile = DevToolsProfileFolder() + "/DevToolsActivePort";
    std::filesystem::create_directories(DevToolsProfileFolder());
    // Text before or after the digits, zero, a number above 65535, the unreachable 9222 and an
    // overlong file are refused. The last one starts with the right port, and a second line is no
    // fault in itself, as the good file further down has one; it is the length that counts.
    for (const std::string& text : std::vector<std::string>{"", "x" + port + "\n", port + "x\n", "0\n", "70000\n",
                                                            "9222\n", port + "\n" + std::string(2000, 'x')}) {
        SCOPED_TRACE(text);
        WriteTextFile(portFile, text);
        EXPECT_FALSE(conversation.SetLink("Opera", kTopic));
    }
    // The fixture server was not asked once, so none of these texts was taken for its port.
    EXPECT_EQ(Connects(), 0u);

    WriteTextFile(portFile, port + "\n/devtools/browser/b0a5\n");
    web.Script("127.0.0.1", "/json/list", FixtureAnswer::Text(R"([{"type":"page","url":"http://a.test/"}])"));
    ASSERT_TRUE(conversation.SetLink("Opera", kTopic));
    EXPECT_EQ(conversation.RequestData(kItem, 1000), R"("http://a.test/","")");
    // The page list came from the same port, so RequestData follows the port that SetLink found.
    EXPECT_EQ(web.Requests("/json/list").size(), 1u);
}

// Any program may put anything under the port file's name: a FIFO there is refused at once, where
// opening it would wait for a writer for ever.
TEST_F(DevToolsConversationTest, APortFileThatIsAFifoIsRefusedWithoutWaiting) {
    HostOverrideScope nothingOn9222({"127.0.0.1:9222=unresolvable"});
    std::filesystem::create_directories(DevToolsProfileFolder());
    // Counts readers that had to wait on it, which tells a refusal from an open that merely
    // returned in the end.
    const WaitingFifo fifo(DevToolsProfileFolder() + "/DevToolsActivePort");
    EXPECT_FALSE(conversation.SetLink("Opera", kTopic));
    EXPECT_EQ(fifo.WaitedReaders(), 0);
}

// The profile is made private, also when it was not; the port of a browser that no longer answers
// is gone before the next one starts.
TEST_F(DevToolsConversationTest, TheStartedBrowsersProfileIsPrivateAndItsOldPortForgotten) {
    HostOverrideScope nothingOn9222({"127.0.0.1:9222=unresolvable"});
    WriteFireFox();
    const std::string profile = DevToolsProfileFolder();
    std::filesystem::create_directories(profile);
    // Opens the profile to group and others, so that the 0700 expected below has to come from
    // SetLink.
    chmod(profile.c_str(), 0755);
    // Port 1: nothing listens there.
    WriteTextFile(profile + "/DevToolsActivePort", "1\n");
    // Fails even after the start, because the stub writes no port file.
    EXPECT_FALSE(conversation.SetLink("Opera", kTopic));
    EXPECT_EQ(Starts(1).size(), 1u);
    EXPECT_EQ(std::filesystem::status(profile).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_FALSE(std::filesystem::exists(profile + "/DevToolsActivePort"));
}

}  // namespace
