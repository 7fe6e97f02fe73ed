/*
 * Tests the channel by which one program sends window messages to another over a Unix socket, from
 * the bytes up. The frame tests encode messages and feed the bytes to a reader, with no socket
 * involved. The channel tests pair a client, found by class and caption, with either a fake window
 * that records and answers or a bare server whose connections the test handles itself. They use
 * the same socket path, so each must leave it free for the next.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ipc/WindowChannel.h"
#include "platform/ipc/WindowChannelClient.h"
#include "platform/ipc/WindowChannelServer.h"
#include "tests/support/FakeMainWindow.h"

using platform::WindowChannelClient;
using platform::WindowChannelServer;
using platform::WindowFrameReader;
using platform::WindowMessage;

namespace {

WindowMessage Posted(const std::string& name, std::int64_t wParam = 0, std::int64_t lParam = 0) {
    WindowMessage m;
    m.type = WindowMessage::Type::Posted;
    m.name = name;
    m.wParam = wParam;
    m.lParam = lParam;
    return m;
}

WindowMessage CopyData(std::uint64_t kind, const std::string& data) {
    WindowMessage m;
    m.type = WindowMessage::Type::CopyData;
    m.kind = kind;
    m.data = data;
    return m;
}

// Compares every field, even those the message's type does not use, so a reader must leave unused
// fields at their defaults.
void ExpectSame(const WindowMessage& a, const WindowMessage& b) {
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.wParam, b.wParam);
    EXPECT_EQ(a.lParam, b.lParam);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.data, b.data);
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        // Without the cast to unsigned, a byte from 0x80 up could be negative where char is
        // signed, and the shift would give a negative index.
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

TEST(WindowFrameTest, FramesAreLittleEndianTypeThenFields) {
    // The fields are type 2 in four bytes, kind 1 in eight, length 12 in four, then the data as it
    // is. The data holds zero bytes, so its length is passed explicitly; a plain literal would
    // stop at the first one.
    EXPECT_EQ(Hex(EncodeWindowFrame(CopyData(1, std::string("\x0C\0\0\0\x05\0\0\0\0\0\0\0", 12)))),
              "02000000"
              "0100000000000000"
              "0C000000"
              "0C00000005000000"
              "00000000");
    // Type 1, the name's length 2, "ab", then both parameters in eight bytes each; -1 becomes
    // eight FF bytes.
    EXPECT_EQ(Hex(EncodeWindowFrame(Posted("ab", 1, -1))),
              "01000000"
              "02000000"
              "6162"
              "0100000000000000"
              "FFFFFFFFFFFFFFFF");
    WindowMessage activate;
    activate.type = WindowMessage::Type::Activate;
    EXPECT_EQ(Hex(EncodeWindowFrame(activate)), "03000000");
    // An answer has no type or length: it is just eight bytes, signed, so -2 starts with FE.
    EXPECT_EQ(Hex(platform::EncodeWindowAnswer(-2)), "FEFFFFFFFFFFFFFF");
}

TEST(WindowFrameTest, AFrameIsHandedOutOnlyOnceAllItsBytesArrived) {
    WindowMessage activate;
    activate.type = WindowMessage::Type::Activate;
    // Names and data exactly at their limits must pass, as must empty data and the largest kind.
    const WindowMessage messages[] = {
        Posted("orbitClip3_ScheduleUpdated"),
        Posted(std::string(platform::kMaxWindowMessageName, 'n'), 7, 9),
        CopyData(2, "twelve bytes"),
        CopyData(0xFFFFFFFFFFFFFFFF, std::string(platform::kMaxWindowCopyData, '\0')),
        CopyData(3, ""),
        activate,
    };
    for (const WindowMessage& sent : messages) {
        const std::string frame = EncodeWindowFrame(sent);
        WindowFrameReader reader;
        WindowMessage read;
        for (const char byte : frame) {
            // Asked before each byte, the reader sees every incomplete length from zero to one
            // byte short, and must neither fail nor lose what it already holds.
            ASSERT_EQ(reader.Next(read), WindowFrameReader::Result::NeedMore);
            reader.Append(&byte, 1);
        }
        ASSERT_EQ(reader.Next(read), WindowFrameReader::Result::Message);
        ExpectSame(read, sent);
        EXPECT_EQ(reader.Next(read), WindowFrameReader::Result::NeedMore);
    }

    WindowFrameReader reader;
    const std::string two = EncodeWindowFrame(messages[0]) + EncodeWindowFrame(messages[2]);
    // One read from a socket may bring several frames, so Next is called until it needs more.
    reader.Append(two.data(), two.size());
    WindowMessage read;
    ASSERT_EQ(reader.Next(read), WindowFrameReader::Result::Message);
    ExpectSame(read, messages[0]);
    ASSERT_EQ(reader.Next(read), WindowFrameReader::Result::Message);
    // The same message object held a posted message before; its name and parameters must not
    // remain in the copy-data message.
    ExpectSame(read, messages[2]);
}

TEST(WindowFrameTest, UnknownTypesAndOversizedFieldsAreRefusedBeforeTheirBytes) {
    // The oversized cases end right after the length field. Invalid rather than NeedMore shows
    // that the length alone is enough to refuse, before any of the announced bytes are waited for.
    // Lengths are little-endian: 01 01 00 00 is 0x101, or 257, and 01 00 01 00 is 0x10001, or
    // 65537.
    const std::string cases[] = {
        std::string("\x09\0\0\0", 4),              // no such type
        std::string("\x01\0\0\0\x01\x01\0\0", 8),  // a name of 257 bytes
        std::string("\x02\0\0\0"
                    "\x01\0\0\0\0\0\0\0"
                    "\x01\0\x01\0",
                    16),  // 64 KiB + 1 of copy-data
        std::string("\x02\0\0\0"
                    "\x01\0\0\0\0\0\0\0"
                    "\xFF\xFF\xFF\xFF",
                    16),
    };
    for (const std::string& frame : cases) {
        WindowFrameReader reader;
        reader.Append(frame.data(), frame.size());
        WindowMessage read;
        EXPECT_EQ(reader.Next(read), WindowFrameReader::Result::Invalid) << Hex(frame);
    }
}

TEST(WindowChannelTest, PostsCopyDataAndActivateReachTheWindow) {
    // Kind 1 is answered with 1 and others with -5, so a negative answer must also come back
    // unchanged.
    FakeMainWindow window([](const WindowMessage& m) { return m.kind == 1 ? 1 : -5; });
    ASSERT_TRUE(window.Listening());
    {
        auto client = WindowChannelClient::Find("TMainForm", "orbitClip3");
        ASSERT_TRUE(client);
        EXPECT_TRUE(client->PostMessage("orbitClip3_OpenSchedule", 3, 4));
        EXPECT_EQ(client->SendCopyData(1, "abc"), 1);
        EXPECT_EQ(client->SendCopyData(7, ""), -5);
        EXPECT_TRUE(client->Activate());
    }
    const auto messages = window.Settle();
    ASSERT_EQ(messages.size(), 4u);
    ExpectSame(messages[0], Posted("orbitClip3_OpenSchedule", 3, 4));
    ExpectSame(messages[1], CopyData(1, "abc"));
    ExpectSame(messages[2], CopyData(7, ""));
    EXPECT_EQ(messages[3].type, WindowMessage::Type::Activate);
}

TEST(WindowChannelTest, TheSocketIsFoundByClassAndCaptionAndOnlyTheUserCanEnterItsFolder) {
    FakeMainWindow window;
    // The trailing space makes this another caption; names are neither trimmed nor matched by
    // their start.
    EXPECT_FALSE(WindowChannelClient::Find("TMainForm", "orbitClip3 "));
    EXPECT_FALSE(WindowChannelClient::Find("TOtherForm", "orbitClip3"));
    EXPECT_TRUE(WindowChannelClient::Find("TMainForm", "orbitClip3"));

    const auto path = platform::WindowChannelPath("TMainForm", "orbitClip3");
    ASSERT_TRUE(path);
    struct stat folder {};
    // Cutting the path at its last slash gives the folder that holds the socket.
    ASSERT_EQ(stat(path->substr(0, path->rfind('/')).c_str(), &folder), 0);
    // The mask leaves only the permission bits, without the file type.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(folder.st_uid, geteuid());
}

TEST(WindowChannelTest, ASenderLearnsWhenTheWindowEndsWithoutAnswering) {
    // A bare server is used so that the test decides when to accept and when to drop the
    // connection.
    auto server = WindowChannelServer::Listen("TMainForm", "orbitClip3");
    ASSERT_TRUE(server);
    auto client = WindowChannelClient::Find("TMainForm", "orbitClip3");
    ASSERT_TRUE(client);
    auto connection = server->Accept();
    ASSERT_TRUE(connection);
    connection.reset();
    // No value at all means no answer came, which keeps it apart from every number a window may
    // answer, including 0 and negative ones.
    EXPECT_EQ(client->SendCopyData(1, "x"), std::nullopt);
    EXPECT_FALSE(client->PostMessage("late", 0, 0)) << "no SIGPIPE, only a failure";
}

// A second start must end even when the first program hangs.
TEST(WindowChannelTest, ASenderGivesUpOnAWindowThatTakesNoConnectionOrGivesNoAnswer) {
    // The short limit keeps both waits below brief. It is not tied to an object's lifetime, so it
    // is set again at the end.
    platform::SetWindowRequestTimeoutForTesting(std::chrono::milliseconds(100));
    const auto path = platform::WindowChannelPath("TMainForm", "orbitClip3");
    ASSERT_TRUE(path);
    // A window that takes no connection: its queue fills up.
    const int hung = platform::ListenWindowSocket(*path);
    ASSERT_GE(hung, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path->c_str());
    std::vector<int> queued;
    for (int i = 0; i < 1000; ++i) {
        // Non-blocking, so that connect fails at once when the queue is full instead of waiting.
        // The count of 1000 only bounds the loop.
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            break;
        }
        queued.push_back(fd);
    }
    EXPECT_FALSE(WindowChannelClient::Find("TMainForm", "orbitClip3"));
    for (const int fd : queued) close(fd);
    close(hung);
    // Closing a Unix socket leaves its file behind, so it is removed before the second half
    // listens on the same path.
    unlink(path->c_str());

    // A window that takes the connection and never answers.
    auto server = WindowChannelServer::Listen("TMainForm", "orbitClip3");
    ASSERT_TRUE(server);
    // The system completes the connection from the listening queue, so Find succeeds though Accept
    // is never called; the request then waits for an answer until the limit.
    auto client = WindowChannelClient::Find("TMainForm", "orbitClip3");
    ASSERT_TRUE(client);
    EXPECT_EQ(client->SendCopyData(1, "x"), std::nullopt);
    platform::SetWindowRequestTimeoutForTesting(std::chrono::milliseconds(0));
}

TEST(WindowChannelTest, AFrameOutOfProtocolEndsOnlyItsConnection) {
    FakeMainWindow window;
    {
        auto client = WindowChannelClient::Find("TMainForm", "orbitClip3");
        ASSERT_TRUE(client);
        // One byte over the limit: the sender gets no answer, and the message does not appear
        // among those the window recorded.
        EXPECT_EQ(client->SendCopyData(1, std::string(platform::kMaxWindowCopyData + 1, 'x')), std::nullopt);
    }
    auto next = WindowChannelClient::Find("TMainForm", "orbitClip3");
    ASSERT_TRUE(next);
    // A new connection is still served, with the fake window's default answer of 1.
    EXPECT_EQ(next->SendCopyData(2, "ok"), 1);
    next.reset();
    const auto messages = window.Settle();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].data, "ok");
}

TEST(WindowChannelTest, ASocketLeftBehindCountsAsNoWindowAndIsReplaced) {
    const auto path = platform::WindowChannelPath("TMainForm", "orbitClip3");
    ASSERT_TRUE(path);
    const int abandoned = platform::ListenWindowSocket(*path);
    ASSERT_GE(abandoned, 0);
    close(abandoned);  // the socket file stays, nobody listens
    // Connecting to a socket file that nobody listens on is refused, so the file alone does not
    // count as a window.
    EXPECT_FALSE(WindowChannelClient::Find("TMainForm", "orbitClip3"));

    auto server = WindowChannelServer::Listen("TMainForm", "orbitClip3");
    ASSERT_TRUE(server);
    // Listen must tell an abandoned file, which it replaces, from a socket that still has a
    // listener, which it leaves.
    EXPECT_FALSE(WindowChannelServer::Listen("TMainForm", "orbitClip3")) << "a live window keeps its name";
    EXPECT_TRUE(WindowChannelClient::Find("TMainForm", "orbitClip3"));
    server.reset();
    EXPECT_NE(access(path->c_str(), F_OK), 0) << "the window removes its socket";
}

TEST(WindowChannelTest, AWindowLeavesASocketThatIsNotItsOwn) {
    const auto path = platform::WindowChannelPath("TMainForm", "orbitClip3");
    ASSERT_TRUE(path);
    auto first = WindowChannelServer::Listen("TMainForm", "orbitClip3");
    ASSERT_TRUE(first);
    // The first server keeps listening, but its socket no longer has a name, so the second can
    // take the same path.
    unlink(path->c_str());
    auto second = WindowChannelServer::Listen("TMainForm", "orbitClip3");
    ASSERT_TRUE(second);
    // Ending the first server must not remove the path, which now belongs to the second; otherwise
    // the second could not be found.
    first.reset();
    EXPECT_TRUE(WindowChannelClient::Find("TMainForm", "orbitClip3"));
}

TEST(WindowChannelTest, ARegularFileInThePlaceOfTheSocketIsLeftAlone) {
    const auto path = platform::WindowChannelPath("TMainForm", "orbitClip3");
    ASSERT_TRUE(path);
    FILE* file = fopen(path->c_str(), "w");
    ASSERT_TRUE(file);
    fclose(file);
    // Only a leftover socket may be replaced; any other file makes Listen fail and keeps its
    // place.
    EXPECT_FALSE(WindowChannelServer::Listen("TMainForm", "orbitClip3"));
    EXPECT_FALSE(WindowChannelClient::Find("TMainForm", "orbitClip3"));
    EXPECT_EQ(access(path->c_str(), F_OK), 0);
    // Left in place, the file would keep later tests from listening on this path.
    unlink(path->c_str());
}

}  // namespace
