/*
 * Tests how QtWindowChannel manages its connections: how many it keeps, how long one may stop
 * inside a frame, and what happens when no descriptor is free. The fixture listens under one class
 * and caption and collects the posted names, while RawSender connects to the same socket and
 * writes bytes directly. After sending, a test runs the event loop, through Until or
 * processEvents, so that the channel can take connections and read.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/debug/DebugTrace.h"
#include "platform/gui/QtWindowChannel.h"
#include "platform/ipc/WindowChannel.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TextLines.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kClass = "TChannelTestWindow";
constexpr const char* kCaption = "channel test";

std::string PostedFrame(const std::string& name) {
    platform::WindowMessage message;
    message.type = platform::WindowMessage::Type::Posted;
    message.name = name;
    return platform::EncodeWindowFrame(message);
}

// A connection of another program that sends whatever bytes the test gives it.
class RawSender {
public:
    RawSender() : fd_(platform::ConnectWindowSocket(*platform::WindowChannelPath(kClass, kCaption))) {}
    ~RawSender() {
        if (fd_ >= 0) close(fd_);
    }
    RawSender(const RawSender&) = delete;
    RawSender& operator=(const RawSender&) = delete;

    bool Connected() const { return fd_ >= 0; }
    void Send(const std::string& bytes) const {
        // MSG_NOSIGNAL makes writing to a closed connection an error here; otherwise SIGPIPE would
        // end the test program.
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // Whether the window has closed its end; does not wait.
    bool ClosedByWindow() const {
        char byte;
        // recv gives 0 only when the other end has closed; with nothing to read it gives -1.
        return recv(fd_, &byte, 1, MSG_DONTWAIT) == 0;
    }

private:
    const int fd_;
};

class QtWindowChannelTest : public testing::Test {
protected:
    void SetUp() override {
        channel = platform::QtWindowChannel::Listen(
            kClass, kCaption, {[this](const std::string& name) { posted.push_back(name); }, {}, {}});
        ASSERT_TRUE(channel);
    }
    // Runs the event loop until `done`; false when that does not come within a generous bound.
    static bool Until(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }
    bool Posted(const std::string& name) const { return std::count(posted.begin(), posted.end(), name) > 0; }

    std::vector<std::string> posted;
    // Declared after posted and so destroyed before it: the handler given to Listen writes to that
    // vector.
    std::unique_ptr<platform::QtWindowChannel> channel;
};

TEST_F(QtWindowChannelTest, BeyondThirtyTwoConnectionsTheOldestIdleOnesGo) {
    std::vector<std::unique_ptr<RawSender>> senders;
    for (int i = 0; i < 40; ++i) {
        senders.push_back(std::make_unique<RawSender>());
        ASSERT_TRUE(senders.back()->Connected()) << i;
        // Taken, served and idle before the next one comes.
        senders.back()->Send(PostedFrame(std::to_string(i)));
        ASSERT_TRUE(Until([&] { return Posted(std::to_string(i)); })) << i;
    }
    // 40 connections against a limit of 32 leave 8 too many, so senders 0 to 7 are closed and 8 to
    // 39 stay.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(senders[i]->ClosedByWindow(), i < 8) << i;
}

TEST_F(QtWindowChannelTest, AConnectionThatStopsInTheMiddleOfAFrameForTenSecondsIsClosed) {
    // Time is advanced by hand, so the ten seconds need no real waiting.
    ManualClock clock;
    // Each sends a whole frame and the start of the next at once: both are read together.
    const std::string part = PostedFrame("more").substr(0, 6);
    // The first 6 bytes alone are an unfinished frame, and these bytes complete it.
    const std::string rest = PostedFrame("more").substr(6);
    RawSender stalled, slow, idle;
    stalled.Send(PostedFrame("stalled") + part);
    slow.Send(PostedFrame("slow") + part);
    idle.Send(PostedFrame("idle"));
    ASSERT_TRUE(Until([&] { return Posted("stalled") && Posted("slow") && Posted("idle"); }));

    clock.Advance(6s);
    // Completes the open frame and begins another, so slow is again in the middle of a frame, but
    // its last bytes came at 6 s.
    slow.Send(rest + part);
    ASSERT_TRUE(Until([&] { return Posted("more"); }));
    // At 10 s stalled has been silent for 10 s and slow for 4 s.
    clock.Advance(4s);
    EXPECT_TRUE(Until([&] { return stalled.ClosedByWindow(); }));
    EXPECT_FALSE(slow.ClosedByWindow()) << "it sent something 4 s ago";
    EXPECT_FALSE(idle.ClosedByWindow()) << "between frames a connection may wait as long as it likes";
}

TEST_F(QtWindowChannelTest, WithNoDescriptorLeftTheListenerRestsAndTakesTheConnectionLater) {
    ScratchFolder folder;
    const std::string trace = folder / "trace";
    ScopedEnv traceFile(platform::kTraceFileVariable, trace);
    // Written while descriptors are still free, so that the trace file is open before the limit is
    // lowered.
    platform::DebugTrace("the trace file is open");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup answers the lowest free number, and closing it makes that number free again.
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit tight = saved;
    // The limit is one above the highest number allowed: if 7 is the lowest free one, a limit of 8
    // leaves exactly descriptor 7.
    tight.rlim_cur = static_cast<rlim_t>(lowestFree) + 1;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    // The sender takes the last descriptor: the window has none left to take it with.
    const RawSender sender;
    // Not an assertion yet, because leaving the test here would keep the low limit for the rest of
    // the program.
    if (sender.Connected()) sender.Send(PostedFrame("later"));
    // Enough rounds for a listener that did not rest to fail many times, which the count of trace
    // lines would show.
    for (int i = 0; i < 100; ++i) QCoreApplication::processEvents();
    // Restored before the trace is read, since opening that file takes a descriptor too.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(sender.Connected());

    const auto backOffs = LinesStartingWith(ReadTextFile(trace), "the window channel cannot take a connection").size();
    EXPECT_GE(backOffs, 1u);
    EXPECT_LE(backOffs, 2u) << "the listener rests instead of waking the loop again and again";
    // The connection and its frame waited in the socket meanwhile, so the message arrives once the
    // listener tries again.
    EXPECT_TRUE(Until([&] { return Posted("later"); }));
}

}  // namespace
