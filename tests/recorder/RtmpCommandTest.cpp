// The command layer: connect, createStream and play, transaction ids, the server's commands and
// data messages, and malformed answers.
#include <gtest/gtest.h>

#include <boost/variant/get.hpp>
#include <cmath>

#include "recorder/amf/AMFError.h"
#include "recorder/buffer/ByteBuffer.h"
#include "recorder/rtmp/RTMPError.h"
#include "tests/recorder/RtmpSession.h"
#include "tests/recorder/ScriptedPeer.h"
#include "tests/support/BigEndian.h"

using boost::asio::awaitable;
using flash::MakeNumber;
using flash::MakeObject;
using flash::MakeString;
using namespace std::chrono_literals;

namespace {

// An information object with nothing but its code, the field by which the client tells success
// from failure.
flash::AMFValue Code(const std::string& code) { return MakeObject({{"code", MakeString(code)}}); }

using RtmpCommands = RtmpSession;

TEST_F(RtmpCommands, ConnectsCreatesAStreamAndPlaysIt) {
    std::vector<ClientMessage> commands;
    ScriptedPeer peer([&](PeerConnection& connection) -> awaitable<void> {
        co_await connection.StartPlaying(1.9);
        co_await connection.Send(Status("NetStream.Play.UnpublishNotify"));
        EXPECT_TRUE(co_await connection.WaitForClose());
        for (const ClientMessage& message : connection.Received) {
            // Type 20 is the AMF0 command message; control messages from the client, such as
            // acknowledgements, are left out, so the count of three below holds.
            if (message.Type == 20) commands.push_back(message);
        }
    });
    auto client = MakeClient({.Port = peer.Port(), .App = "live", .Stream = "show"});
    EXPECT_NO_THROW(Record(*client));
    ASSERT_TRUE(peer.Finish());
    // The checks below index into the list, so a wrong count has to stop the test here.
    ASSERT_EQ(commands.size(), 3u);

    const ClientMessage& connect = commands[0];
    EXPECT_EQ(connect.Name(), "connect");
    EXPECT_EQ(connect.TransactionId(), 1);
    EXPECT_EQ(connect.ChunkStreamId, 3u);
    EXPECT_EQ(connect.Format, 0u);
    // The values of a command start with its name and transaction id; the connect object comes
    // third.
    const auto& object = connect.Values.at(2);
    EXPECT_EQ(object["flashVer"].AsString(), "WIN 11,1,102,55");
    // boost::get throws when the variant holds another type, so this checks the type along with
    // the value.
    EXPECT_FALSE(boost::get<bool>(object["fpad"].Get()));
    EXPECT_EQ(object["capabilities"].AsNumber(), 239);
    EXPECT_EQ(object["audioCodecs"].AsNumber(), 3191);
    EXPECT_EQ(object["videoCodecs"].AsNumber(), 252);
    EXPECT_EQ(object["videoFunction"].AsNumber(), 1);
    EXPECT_EQ(object["objectEncoding"].AsNumber(), 0);
    EXPECT_EQ(object["app"].AsString(), "live");
    EXPECT_EQ(object["tcUrl"].AsString(), "rtmp://127.0.0.1:" + peer.Port() + "/live");

    const ClientMessage& createStream = commands[1];
    EXPECT_EQ(createStream.Name(), "createStream");
    EXPECT_EQ(createStream.TransactionId(), 2) << "the connect's id is still held";
    EXPECT_EQ(createStream.Format, 1u) << "same chunk stream and message stream, another length";
    EXPECT_EQ(createStream.Values.size(), 3u);
    EXPECT_TRUE(createStream.Values.at(2).IsNull());

    const ClientMessage& play = commands[2];
    EXPECT_EQ(play.StreamId, 1u) << "createStream's 1.9, truncated";
    EXPECT_EQ(play.ChunkStreamId, 8u);
    EXPECT_EQ(play.Values.at(3).AsString(), "show");
    EXPECT_EQ(client->StreamId(), 1);

    const auto lines = logger->Lines();
    // rfind with position 0 matches only at the start of a line, which makes this a prefix test.
    EXPECT_NE(
        std::find_if(lines.begin(), lines.end(),
                     [](const std::string& line) { return line.rfind(">> connect:\n(string) \"connect\"\n", 0) == 0; }),
        lines.end());
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.rfind(">> createStream:\n", 0) == 0; }),
              lines.end());
    EXPECT_TRUE(logger->Contains("ライブストリームが終了しました。"));
    EXPECT_EQ(client->ShutdownCount, 1);
    EXPECT_NE(Trace().find("[RTMP] Socket already closed. silently return."), std::string::npos)
        << "the read after the end is dropped";
}

TEST_F(RtmpCommands, CloseStreamSendsItsTwoValuesOnChunkStream8AndForgetsTheStream) {
    ClientMessage closeStream;
    ScriptedPeer peer([&](PeerConnection& connection) -> awaitable<void> {
        co_await connection.StartPlaying(5);
        // StartPlaying has already taken connect, createStream and play, so the next command read
        // is the one sent from OnPlaying.
        closeStream = co_await connection.ReadCommand();
        const PeerMessage close = Command({MakeString("close")});
        co_await connection.Send(close);
        EXPECT_TRUE(co_await connection.WaitForClose());
    });
    auto client = MakeClient({.Port = peer.Port()});
    std::int32_t playedStream = 0;
    // The id is noted before CloseStream, which sets it back to 0; afterwards the 5 could no
    // longer be seen.
    client->OnPlaying = [&] {
        playedStream = client->StreamId();
        client->CloseStream();
    };
    EXPECT_NO_THROW(Record(*client));
    ASSERT_TRUE(peer.Finish());

    EXPECT_EQ(playedStream, 5);
    EXPECT_EQ(client->StreamId(), 0);
    EXPECT_EQ(closeStream.Name(), "closeStream");
    ASSERT_EQ(closeStream.Values.size(), 2u) << "no null and no stream id follow";
    EXPECT_EQ(closeStream.Values[1].AsNumber(), 0);
    EXPECT_EQ(closeStream.Type, 20);
    EXPECT_EQ(closeStream.ChunkStreamId, 8u);
    // The message goes out on stream 0 although stream 5 was playing.
    EXPECT_EQ(closeStream.StreamId, 0u);
    EXPECT_TRUE(logger->Contains(">> closeStream:\n(string) \"closeStream\"\n(double) 0\n"));
}

TEST_F(RtmpCommands, TransactionIdsAreReusedAfterARestart) {
    std::vector<double> ids;
    // The trailing 2 lets the peer run the script for two connections, so ids collects two pairs.
    ScriptedPeer peer(
        [&](PeerConnection& connection) -> awaitable<void> {
            co_await connection.Handshake();
            const ClientMessage connect = co_await connection.ReadCommand();
            // Each answer has to carry the id of its command, since the client finds the waiting
            // handler by it.
            co_await connection.Send(Result(connect.TransactionId(), Code("NetConnection.Connect.Success")));
            const ClientMessage createStream = co_await connection.ReadCommand();
            co_await connection.Send(Result(createStream.TransactionId(), MakeNumber(1)));
            co_await connection.ReadCommand();  // play
            ids.push_back(connect.TransactionId());
            ids.push_back(createStream.TransactionId());
            const PeerMessage close = Command({MakeString("close")});
            // The close command ends the session without an error, which lets the same client
            // start again.
            co_await connection.Send(close);
            EXPECT_TRUE(co_await connection.WaitForClose());
        },
        2);
    auto client = MakeClient({.Port = peer.Port()});
    EXPECT_NO_THROW(Record(*client));
    const std::wstring file = client->OutputFilePath();

    // The first run leaves the io_context stopped; without the restart the second Record would do
    // no work.
    io().restart();
    EXPECT_NO_THROW(Record(*client));
    ASSERT_TRUE(peer.Finish());
    // An id still held from the first session would push the second pair up, as connect's id does
    // to createStream's within one session.
    EXPECT_EQ(ids, (std::vector<double>{1, 2, 1, 2}));
    EXPECT_EQ(client->FetchCount, 2);
    EXPECT_EQ(client->OutputFilePath(), file) << "the second session goes on writing the same file";
    const auto lines = logger->Lines();
    // The count of 2 shows that each of the two sessions ended through the close command.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "サーバーが接続を閉じました。"), 2);
}

TEST_F(RtmpCommands, HandlesTheServersCommandsAndDataMessages) {
    // Kept by name because the recorded tag is later compared with exactly these payload bytes.
    const auto metaData = Data({MakeString("onMetaData"), MakeObject({{"width", MakeNumber(320)}})});
    // A message of type 17 carries one byte in front of its AMF0 values; the zero inserted here
    // has to be skipped before the command name can be read.
    PeerMessage flex = Command({MakeString("onFlex"), MakeNumber(0)});
    flex.Type = 17;
    flex.Payload.insert(0, 1, '\0');
    // No request with id 7 is waiting, so the first message finds no handler and is only traced.
    // The failure, the status and the metadata in the middle leave the session running. The play
    // status Complete ends it and therefore has to come last; messages after it might go unread.
    const std::vector<PeerMessage> messages = {
        Result(7, {}),
        Command({MakeString("onBWCheck"), MakeNumber(0)}),
        Command({MakeString("_error"), MakeNumber(3), {}, Code("NetStream.Failed")}),
        Status("NetStream.Play.Start"),
        metaData,
        Data({MakeString("onMetaData")}),
        flex,
        Data({MakeString("onPlayStatus"), Code("NetStream.Play.Complete")}),
    };
    ScriptedPeer peer([&](PeerConnection& connection) -> awaitable<void> {
        co_await connection.StartPlaying();
        for (const PeerMessage& message : messages) co_await connection.Send(message);
        EXPECT_TRUE(co_await connection.WaitForClose());
    });
    auto client = MakeClient({.Port = peer.Port()});
    EXPECT_NO_THROW(Record(*client));
    ASSERT_TRUE(peer.Finish());

    EXPECT_NE(Trace().find("no result handler found!"), std::string::npos);
    // Of the messages sent, only these two reach the list; _result, onStatus and the flex command
    // do not.
    ASSERT_EQ(client->Commands.size(), 2u);
    EXPECT_EQ(client->Commands[0].first, "onBWCheck");
    EXPECT_EQ(client->Commands[1].first, "_error");

    const auto lines = logger->Lines();
    // Counts the lines that begin with the prefix and contain the part, so a name dumped under
    // another heading is not counted.
    const auto logged = [&](const std::string& prefix, const std::string& part) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind(prefix, 0) == 0 && line.find(part) != std::string::npos;
        });
    };
    EXPECT_EQ(logged("<< Invoke:", "onBWCheck"), 0) << "bandwidth checks are not logged";
    EXPECT_EQ(logged("<< Invoke:", "NetStream.Play.Start"), 1);
    // Both metadata messages are logged, also the one without a value, although only one becomes a
    // tag.
    EXPECT_EQ(logged("<< Notify:", "onMetaData"), 2);
    EXPECT_EQ(logged("<< FlexMessage:", "onFlex"), 1);
    EXPECT_TRUE(logger->Contains("ストリーミングが終了しました。"));

    const FlvFile file = Recording(*client);
    ASSERT_EQ(file.Tags.size(), 1u) << "only the metadata with a value";
    EXPECT_EQ(file.Tags[0].Type, 18);
    // The tag holds the message payload byte for byte, name included.
    EXPECT_EQ(file.Tags[0].Data, metaData.Payload);
    EXPECT_FALSE(client->DataReceived()) << "metadata is no media";
}

// Errors of the server's answers are ours; errors of decoding them keep the decoders' types.
TEST_F(RtmpCommands, MalformedAnswersEndTheSessionWithAnError) {
    // The stage tells how far the script answers properly before it sends the malformed answer.
    enum Stage { kConnect, kCreateStream, kPlaying };
    // Stands for the exception type, which the switch below turns into a template argument.
    enum Error { kRtmp, kAmf, kBuffer };
    struct Case {
        const char* name;
        Stage stage;
        PeerMessage answer;
        Error error;
        std::string message;
    };
    // Transaction ids 1 and 2 can be fixed here because a new client numbers connect and
    // createStream that way. 1e10 lies beyond 2147483647, and not-a-number fails every ordered
    // comparison, so a test for "too small or too large" alone would let it through. The raw
    // payloads need their explicit length because they contain zero bytes; in the truncated one
    // the string announces 9 bytes and only 1 follows. The last chunk size, 0x1000000, is one more
    // than 0xFFFFFF, the largest length a three-byte field can hold.
    const std::vector<Case> cases = {
        {"connect result without a status", kConnect, Command({MakeString("_result"), MakeNumber(1), {}}), kRtmp,
         "connect answered without a status."},
        {"connect rejected", kConnect, Result(1, Code("NetConnection.Connect.Rejected")), kRtmp,
         "NetConnection.Connect.Rejected"},
        {"connect status without a code", kConnect, Result(1, MakeObject({{"level", MakeString("error")}})), kRtmp, ""},
        {"connect status that is no object", kConnect, Result(1, MakeNumber(5)), kAmf, "operator[] not supported."},
        {"createStream without a stream id", kCreateStream, Result(2, MakeString("one")), kRtmp,
         "createStream answered without a stream id."},
        {"createStream with a stream id beyond 32 bits", kCreateStream, Result(2, MakeNumber(1e10)), kRtmp,
         "createStream answered without a stream id."},
        {"createStream with not a number", kCreateStream, Result(2, MakeNumber(std::nan(""))), kRtmp,
         "createStream answered without a stream id."},
        {"createStream with stream id 0", kCreateStream, Result(2, MakeNumber(0)), kRtmp, "createStream failed."},
        {"a command without a name", kPlaying, Command({MakeNumber(1)}), kRtmp, "A command without a name."},
        {"onStatus without an information object", kPlaying, Command({MakeString("onStatus"), MakeNumber(0), {}}),
         kRtmp, "onStatus without an information object."},
        {"onStatus whose code is no text", kPlaying,
         Command({MakeString("onStatus"), MakeNumber(0), {}, MakeObject({{"code", MakeNumber(5)}})}), kRtmp,
         "onStatus without a code."},
        {"_result without a transaction id", kPlaying, Command({MakeString("_result")}), kRtmp,
         "_result without a transaction id."},
        {"a value of a type the codec does not read",
         kPlaying,
         {3, 0, 20, 0, std::string("\x02\x00\x01x\x0D", 5)},
         kAmf,
         "not implemented."},
        {"a truncated value", kPlaying, {3, 0, 20, 0, std::string("\x02\x00\x09x", 4)}, kBuffer, "Buffer overrun."},
        {"a set chunk size of two bytes", kPlaying, Control(1, std::string("\x00\x10", 2)), kBuffer, "Buffer overrun."},
        {"a chunk size of 0", kPlaying, Control(1, BigEndian32(0)), kRtmp, "Invalid chunk size."},
        {"a chunk size with bit 31 set", kPlaying, Control(1, BigEndian32(0x80000000)), kRtmp, "Invalid chunk size."},
        {"a chunk size beyond any message", kPlaying, Control(1, BigEndian32(0x1000000)), kRtmp, "Invalid chunk size."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing c by reference holds because the peer is destroyed before the loop moves on to
        // the next case.
        ScriptedPeer peer([&c](PeerConnection& connection) -> awaitable<void> {
            co_await connection.Handshake();
            const ClientMessage connect = co_await connection.ReadCommand();
            if (c.stage == kConnect) {
                co_await connection.Send(c.answer);
            } else {
                // An answer for a later stage needs the earlier ones to succeed, so the commands
                // before it get proper results.
                co_await connection.Send(Result(connect.TransactionId(), Code("NetConnection.Connect.Success")));
                const ClientMessage createStream = co_await connection.ReadCommand();
                if (c.stage == kCreateStream) {
                    co_await connection.Send(c.answer);
                } else {
                    co_await connection.Send(Result(createStream.TransactionId(), MakeNumber(1)));
                    co_await connection.ReadCommand();
                    co_await connection.Send(c.answer);
                }
            }
            EXPECT_TRUE(co_await connection.WaitForClose());
        });
        auto client = MakeClient({.Port = peer.Port()});
        switch (c.error) {
        case kRtmp: EXPECT_EQ(RecordExpectingError<rtmp::ERTMPError>(*client), c.message); break;
        case kAmf: EXPECT_EQ(RecordExpectingError<flash::EAMFError>(*client), c.message); break;
        case kBuffer: EXPECT_EQ(RecordExpectingError<EBufferError>(*client), c.message); break;
        }
        // The script waits for the connection to close, so the client and its socket have to go
        // before Finish waits for the peer.
        client.reset();
        EXPECT_TRUE(peer.Finish());
        NextSession();
    }
}

TEST_F(RtmpCommands, SecretConnectArgumentsReachTheServerButNoLog) {
    const std::string ticket = "ticket-0123456789abcdef";
    std::string sent;
    ScriptedPeer peer([&](PeerConnection& connection) -> awaitable<void> {
        co_await connection.Handshake();
        const ClientMessage connect = co_await connection.ReadCommand();
        // The ticket is the first value after the connect object.
        sent = connect.Values.at(3).AsString();
        const PeerMessage close = Command({MakeString("close")});
        co_await connection.Send(close);
        EXPECT_TRUE(co_await connection.WaitForClose());
    });
    auto client = MakeClient({.Port = peer.Port(), .Ticket = ticket});
    EXPECT_NO_THROW(Record(*client));
    ASSERT_TRUE(peer.Finish());
    EXPECT_EQ(sent, ticket);

    std::string log;
    // The lines are joined so that one search covers the whole log.
    for (const std::string& line : logger->Lines()) log += line + "\n";
    EXPECT_EQ(log.find(ticket), std::string::npos);
    // The mask keeps the first four characters, so the ticket shows up as tick*** and nothing
    // more.
    EXPECT_NE(log.find("\"tick***\""), std::string::npos) << log;
    EXPECT_EQ(Trace().find(ticket), std::string::npos);
}

// A server's command can hold millions of values; its dump is made only as far as a trace line
// keeps it, and a secret at the cut is masked all the same.
TEST_F(RtmpCommands, DumpsAreMadeOnlyAsFarAsTheLinesKeepThem) {
    const std::string ticket = "ticket-0123456789" + std::string(43, 't');
    // The ticket starts 40 bytes before the 102 400th byte of the dump, so the trace line
    // ("[RTMP] << Invoke\n" + dump, cut after 102 399 bytes) ends 22 bytes into it.
    const std::string filler(60000, 'f');
    // The dump before the ticket's text adds up to 102360 bytes: 36 for the name, the 0 and the
    // null, 60000 and 42290 for the two strings, 12 for the wrapping of each, and 10 for the
    // opening of the ticket's own line. A change to the dump format shifts the cut and needs new
    // numbers here.
    const std::string more(102400 - 40 - 36 - 12 - 60000 - 12 - 10, 'm');
    flash::AMFArray nulls(100000);
    ScriptedPeer peer([&](PeerConnection& connection) -> awaitable<void> {
        co_await connection.StartPlaying();
        const PeerMessage huge = Command({MakeString("onHuge"),
                                          MakeNumber(0),
                                          {},
                                          MakeString(filler),
                                          MakeString(more),
                                          MakeString(ticket),
                                          flash::MakeArray(nulls)});
        co_await connection.Send(huge);
        co_await connection.Send(Status("NetStream.Play.UnpublishNotify"));
        EXPECT_TRUE(co_await connection.WaitForClose());
    });
    auto client = MakeClient({.Port = peer.Port(), .Ticket = ticket});
    EXPECT_NO_THROW(Record(*client));
    ASSERT_TRUE(peer.Finish());
    ASSERT_EQ(client->Commands.size(), 1u);
    EXPECT_EQ(client->Commands[0].second.Values.at(6).AsArray().size(), 100000u) << "decoded whole";

    const std::string dump = client->DumpPacket(client->Commands[0].second);
    // The bound leaves room for a secret that crosses the limit: the ticket fills the 60 bytes
    // from 102360 up to 102420 and has to be complete to be recognised for masking.
    EXPECT_LE(dump.size(), 102400u + ticket.size()) << "not the whole dump of 100000 nulls";
    const std::string trace = Trace();
    // The searches below start at this message because the connect dump earlier in the trace may
    // already hold a masked ticket.
    const std::size_t line = trace.find("[RTMP] << Invoke\n(string) \"onHuge\"");
    ASSERT_NE(line, std::string::npos);
    EXPECT_NE(trace.find("(string) \"tick***", line), std::string::npos);
    // Cutting first would leave 22 bytes of the ticket, which no longer match the whole secret and
    // would stay readable.
    EXPECT_EQ(trace.find("ticket-0123", line), std::string::npos) << "no secret cut before it was masked";
}

}  // namespace
