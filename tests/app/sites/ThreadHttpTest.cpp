/*
 * Checks the thread that fetches one page in the background. Fetch starts it, waits for it and
 * copies status and body in the end event, which comes after a failed request too. An error status
 * from the server counts as an answer, while a host that cannot be reached is reported in a
 * message box.
 */
#include <gtest/gtest.h>

#include "app/sites/ThreadHttp.h"
#include "platform/vcl/Application.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/RecordingMessageBoxHost.h"

namespace {

struct EndEvent {
    bool seen = false;
    // Differs from the 0 that a request without an answer leaves, so an event that never ran can
    // be told apart.
    int status = -1;
    std::string body;
};

// Runs the thread as the reservation dialog does and reads the answer in its end event.
EndEvent Fetch(const std::string& url) {
    EndEvent end;
    auto thread = MakeThread<THttpThread>();
    thread->Url = url;
    // Refers to locals of this function, which is sound because WaitFor returns before they go.
    thread->OnTerminate = [&end, &thread](TThread*) {
        end.seen = true;
        end.status = thread->Http.GetStatusCode();
        end.body = thread->Http.GetResponseText();
    };
    thread->Start();
    thread->WaitFor();
    return end;
}

class ThreadHttpTest : public ::testing::Test {
protected:
    FreshCookieStore cookies;
    FixtureWebServer web;
    RecordingMessageBoxHost boxes;
};

TEST_F(ThreadHttpTest, AMissingPageEndsNormallyWithItsStatusAndBody) {
    HostOverrideScope routes(web.Routes());
    web.Script("live.example.test", "/watch/lv1", FixtureAnswer::Text("<p>番組がありません</p>", 404));
    const EndEvent end = Fetch("http://live.example.test/watch/lv1");
    EXPECT_TRUE(end.seen);
    EXPECT_EQ(end.status, 404);
    EXPECT_EQ(end.body, "<p>番組がありません</p>");
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ThreadHttpTest, AHostThatDoesNotResolveShowsTheClientsMessageOnce) {
    HostOverrideScope nowhere({"nowhere.example.test=unresolvable"});
    Application->Title = "orbitClip3";
    const EndEvent end = Fetch("http://nowhere.example.test/watch/lv1");
    const auto shown = boxes.Boxes();
    // Stops the test here if no box was shown, since the next lines read the first one.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "'nowhere.example.test' に接続できません。");
    EXPECT_EQ(shown[0].style, platform::MB_OK | platform::MB_ICONERROR);
    EXPECT_TRUE(end.seen);
    EXPECT_EQ(end.status, 0);
}

}  // namespace
