// The chunk stream as a server writes it: messages put together from every header form, the
// protocol control messages and their answers, acknowledgements, and the media the recording
// keeps or leaves out.
#include <gtest/gtest.h>

#include <tuple>

#include "recorder/rtmp/AckCounter.h"
#include "tests/recorder/RtmpSession.h"
#include "tests/recorder/ScriptedPeer.h"
#include "tests/support/BigEndian.h"

using boost::asio::awaitable;
using namespace std::chrono_literals;

namespace {

using Tag = std::tuple<int, std::uint32_t, std::string>;  // type, timestamp, data

// One FLV tag inside an aggregate message, with its back-pointer.
std::string EmbeddedTag(std::uint8_t type, std::uint32_t timestamp, std::uint32_t streamId, const std::string& data) {
    // The tag header takes 11 bytes: type 1, size 3, low timestamp bytes 3, top timestamp byte 1,
    // stream id 3. The back-pointer after the data counts header and data together, so 20 bytes of
    // data give 31. The top timestamp byte follows the three low ones, which is the FLV order and
    // not plain big-endian.
    return std::string(1, static_cast<char>(type)) + ToBigEndian(static_cast<std::uint32_t>(data.size()), 3) +
           ToBigEndian(timestamp, 3) + static_cast<char>(timestamp >> 24) + ToBigEndian(streamId, 3) + data +
           BigEndian32(static_cast<std::uint32_t>(data.size() + 11));
}

PeerMessage OnChunkStream(PeerMessage message, std::uint32_t id) {
    message.ChunkStreamId = id;
    return message;
}

// Reduces the tags to tuples that compare with ==; the stream id is dropped here and has a test of
// its own.
std::vector<Tag> MediaTags(const FlvFile& file) {
    std::vector<Tag> tags;
    for (const FlvTag& tag : file.Tags) tags.emplace_back(tag.Type, tag.Timestamp, tag.Data);
    return tags;
}

// Starts playing, sends each piece after a short pause, and ends the stream.
ScriptedPeer::Script SendPieces(std::vector<std::string> pieces) {
    // The pieces live in the closure and not in the coroutine's frame, so the script object has to
    // outlive the running coroutine.
    return [pieces = std::move(pieces)](PeerConnection& peer) -> awaitable<void> {
        co_await peer.StartPlaying();
        for (const std::string& piece : pieces) {
            co_await peer.Send(piece);
            // Without the pause TCP could deliver two pieces in one read, and the split cases
            // would test nothing.
            co_await peer.Pause(30ms);
        }
        // The status ends the session from the server's side; the client is then expected to close
        // the connection itself.
        co_await peer.Send(Status("NetStream.Play.UnpublishNotify"));
        EXPECT_TRUE(co_await peer.WaitForClose());
    };
}

using RtmpChunkStream = RtmpSession;

TEST_F(RtmpChunkStream, PutsMessagesTogetherFromEveryHeaderForm) {
    const std::string p300 = Pattern(300, 1);
    const std::string p10 = Pattern(10, 50);
    // With a 12-byte first header and one-byte continuation headers this is 12 + 128 + 1 + 128 + 1
    // + 44 = 314 bytes. A cut after 100 bytes thus falls 88 bytes into the first chunk's data.
    const std::string whole = Chunks(Media(9, 2000, p300));
    // Here 40 is a delta, not a time: after a message at 1000, format 2 yields 1040 and format 3,
    // which repeats the delta, 1080. Neither format carries a length or type, so the payload has
    // to be as long as that of the message before it on the same chunk stream.
    const PeerMessage delta{6, 40, 9, 1, p10};
    // The first embedded timestamp is the base: in a message at 5000 the tags at 100, 120 and 140
    // move by 4900 to 5000, 5020 and 5040. With one more tag at 100 put in front, two tags land on
    // 5000.
    const std::string aggregate = EmbeddedTag(9, 100, 1, Pattern(20, 3)) + EmbeddedTag(8, 120, 1, Pattern(2, 4)) +
                                  EmbeddedTag(18, 140, 0, Pattern(7, 5));
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<Tag> tags;
    };
    // Ids up to 63 fit the one-byte basic header; 64 is the first that takes two bytes and 320 the
    // first that takes three. The chunk size given to Chunks has to match the one announced just
    // before, or headers would stand where the client expects data. In the last case the first
    // message stops after one full chunk of 128 bytes, and the new header starts afresh.
    const std::vector<Case> cases = {
        {"300 bytes as chunks of 128, 128 and 44", {whole}, {{9, 2000, p300}}},
        {"a chunk split across two reads", {whole.substr(0, 100), whole.substr(100)}, {{9, 2000, p300}}},
        {"chunk stream ids 64 and 320 in their long forms",
         {Chunks(OnChunkStream(Media(9, 10, p300), 64)) + Chunks(OnChunkStream(Media(8, 20, p300), 320)) +
          Chunks(Media(9, 30, p10))},
         {{9, 10, p300}, {8, 20, p300}, {9, 30, p10}}},
        {"deltas of format 2 and 3",
         {Chunks(Media(9, 1000, p10)) + Chunks(delta, 2) + Chunks(delta, 3)},
         {{9, 1000, p10}, {9, 1040, p10}, {9, 1080, p10}}},
        {"a set chunk size of 4096 and 4000 bytes in one chunk",
         {Chunks(Control(1, BigEndian32(4096))) + Chunks(Media(9, 0, Pattern(4000)), 0, 4096)},
         {{9, 0, Pattern(4000)}}},
        {"the largest chunk size and a message larger than the read buffer",
         {Chunks(Control(1, BigEndian32(0xFFFFFF))) + Chunks(Media(9, 0, Pattern(200000)), 0, 0xFFFFFF)},
         {{9, 0, Pattern(200000)}}},
        {"an extended timestamp repeated in the continuation chunks",
         {Chunks(Media(9, 0x01000000, p300), 0, 128, true) + Chunks(Media(8, 0x01000010, p10))},
         {{9, 0x01000000, p300}, {8, 0x01000010, p10}}},
        {"an extended timestamp only in the first header",
         {Chunks(Media(9, 0x01000000, p300), 0, 128, false) + Chunks(Media(8, 0x01000010, p10))},
         {{9, 0x01000000, p300}, {8, 0x01000010, p10}}},
        {"an aggregate message moved onto the message's time",
         {Chunks(Media(22, 5000, aggregate))},
         {{9, 5000, Pattern(20, 3)}, {8, 5020, Pattern(2, 4)}, {18, 5040, Pattern(7, 5)}}},
        {"an aggregate message of several chunks",
         {Chunks(Media(22, 5000, EmbeddedTag(9, 100, 1, p300) + aggregate))},
         {{9, 5000, p300}, {9, 5000, Pattern(20, 3)}, {8, 5020, Pattern(2, 4)}, {18, 5040, Pattern(7, 5)}}},
        {"a new header drops a message left unfinished",
         {Chunks(Media(9, 0, p300)).substr(0, 12 + 128) + Chunks(Media(9, 0, p10))},
         {{9, 0, p10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(SendPieces(c.pieces));
        auto client = MakeClient({.Port = peer.Port()});
        EXPECT_NO_THROW(Record(*client));
        EXPECT_TRUE(peer.Finish());
        EXPECT_EQ(MediaTags(Recording(*client)), c.tags);
        // A finished run leaves the io_context stopped, and the next run would return at once
        // without this.
        io().restart();
    }
}

TEST_F(RtmpChunkStream, AggregateTagsKeepTheirStreamIds) {
    const std::string aggregate = EmbeddedTag(9, 7, 0x123456, Pattern(8));
    ScriptedPeer peer(SendPieces({Chunks(Media(22, 7, aggregate))}));
    auto client = MakeClient({.Port = peer.Port()});
    EXPECT_NO_THROW(Record(*client));
    EXPECT_TRUE(peer.Finish());
    const FlvFile file = Recording(*client);
    ASSERT_EQ(file.Tags.size(), 1u);
    EXPECT_EQ(file.Tags[0].StreamId, 0x123456u);
}

TEST_F(RtmpChunkStream, LeavesOutMediaTooSmallToPlay) {
    // Only the last tag is large enough: video of 5 bytes and audio of 1 byte are dropped, audio
    // of 2 bytes is kept.
    const std::string aggregate =
        EmbeddedTag(9, 0, 1, Pattern(5)) + EmbeddedTag(8, 0, 1, Pattern(1)) + EmbeddedTag(8, 0, 1, Pattern(2));
    // The 10 bytes of the aggregate message are one short of an 11-byte tag header, so no tag can
    // be read from it.
    ScriptedPeer peer(SendPieces({
        Chunks(Media(9, 0, Pattern(5))),
        Chunks(Media(8, 0, Pattern(1))),
        Chunks(Media(22, 0, Pattern(10))),
    }));
    auto client = MakeClient({.Port = peer.Port()});
    EXPECT_NO_THROW(Record(*client));
    EXPECT_TRUE(peer.Finish());
    EXPECT_TRUE(Recording(*client).Tags.empty());
    EXPECT_FALSE(client->DataReceived());
    EXPECT_TRUE(logger->Reports().size() == 2) << "title and file path, no progress";
    const std::string trace = Trace();
    EXPECT_NE(trace.find("[RTMP] ignore too small video packet."), std::string::npos);
    EXPECT_NE(trace.find("[RTMP] ignore too small audio packet."), std::string::npos);
    EXPECT_NE(trace.find("Invalid FLV Frame."), std::string::npos);

    // Inside an aggregate message the same limits hold, but the message counts as data.
    io().restart();
    ScriptedPeer second(SendPieces({Chunks(Media(22, 0, aggregate))}));
    auto next = MakeClient({.Port = second.Port()});
    EXPECT_NO_THROW(Record(*next));
    EXPECT_TRUE(second.Finish());
    EXPECT_EQ(MediaTags(Recording(*next)), (std::vector<Tag>{{8, 0, Pattern(2)}}));
    EXPECT_TRUE(next->DataReceived());
}

// None of these messages ends the session: each leaves a trace line and the client reads on to the
// closing status.
TEST_F(RtmpChunkStream, TracesMessagesItDoesNotHandle) {
    ScriptedPeer peer(SendPieces({
        Chunks(Control(19, Pattern(4))),
        Chunks(Control(7, Pattern(4))),
        Chunks(Control(3, BigEndian32(99))),
        Chunks(Media(9, 0, "")),
    }));
    auto client = MakeClient({.Port = peer.Port()});
    EXPECT_NO_THROW(Record(*client));
    EXPECT_TRUE(peer.Finish());
    const std::string trace = Trace();
    EXPECT_NE(trace.find("[RTMP] << SharedObject"), std::string::npos);
    EXPECT_NE(trace.find("[RTMP] << Unknown Packet Type."), std::string::npos);
    EXPECT_NE(trace.find("[RTMP] << BytesRead size(99)"), std::string::npos);
    EXPECT_NE(trace.find("NO DATA PACKET"), std::string::npos);
}

TEST_F(RtmpChunkStream, AnswersPingsAndTheWindowSize) {
    ScriptedPeer peer([](PeerConnection& connection) -> awaitable<void> {
        co_await connection.StartPlaying();
        // Stream begin gets no answer: the next message read has to be the reply to the ping of
        // type 6, so an answer to type 0 would fail the checks below. The explicit lengths keep
        // the zero bytes, at which a plain C string would end.
        co_await connection.Send(Chunks(Control(4, std::string("\x00\x00", 2) + BigEndian32(1))) +  // stream begin
                                 Chunks(Control(4, std::string("\x00\x06", 2) + BigEndian32(12345))));
        const ClientMessage pong = co_await connection.ReadMessage();
        EXPECT_EQ(pong.Type, 4);
        EXPECT_EQ(pong.ChunkStreamId, 2u);
        EXPECT_EQ(pong.Payload, std::string("\x00\x07", 2) + BigEndian32(12345));

        co_await connection.Send(Control(5, BigEndian32(5000)));
        const ClientMessage window = co_await connection.ReadMessage();
        EXPECT_EQ(window.Type, 5);
        EXPECT_EQ(window.ChunkStreamId, 2u);
        EXPECT_EQ(window.Payload, BigEndian32(5000));

        co_await connection.Send(Status("NetStream.Play.UnpublishNotify"));
        EXPECT_TRUE(co_await connection.WaitForClose());
    });
    auto client = MakeClient({.Port = peer.Port()});
    EXPECT_NO_THROW(Record(*client));
    EXPECT_TRUE(peer.Finish());
    EXPECT_NE(Trace().find("[RTMP] << PING type(6) time(12345)"), std::string::npos);
    EXPECT_NE(Trace().find("[RTMP] >> PING type(7) time(12345)"), std::string::npos);
}

TEST_F(RtmpChunkStream, AcknowledgesByThePeerBandwidthNotTheWindowSize) {
    std::vector<std::size_t> sentTotals;  // bytes sent after the handshake, after each write
    std::vector<std::uint32_t> acknowledged;
    // Both vectors are filled while the script runs and are read only after Finish.
    ScriptedPeer peer([&](PeerConnection& connection) -> awaitable<void> {
        co_await connection.StartPlaying();
        co_await connection.Send(Chunks(Control(5, BigEndian32(5000))) +
                                 Chunks(Control(6, BigEndian32(2000) + "\x02")));
        // Shared-object messages, which the recorder only traces: no media, so every write is
        // read at once.
        for (int i = 0; i < 12; ++i) {
            // The pause keeps the writes apart, since the client acknowledges the total at the end
            // of a read and that has to match one of the noted totals.
            co_await connection.Pause(20ms);
            co_await connection.Send(Control(19, Pattern(400)));
            sentTotals.push_back(connection.BytesSent);
        }
        co_await connection.Send(Status("NetStream.Play.UnpublishNotify"));
        sentTotals.push_back(connection.BytesSent);
        EXPECT_TRUE(co_await connection.WaitForClose());
        for (const ClientMessage& message : connection.Received) {
            if (message.Type == 3) acknowledged.push_back(FromBigEndian(message.Payload, 0, 4));
        }
    });
    auto client = MakeClient({.Port = peer.Port()});
    EXPECT_NO_THROW(Record(*client));
    ASSERT_TRUE(peer.Finish());

    // Half the bandwidth of 2000 is crossed at least every three writes; half the window size
    // of 5000 would allow two acknowledgements at most.
    EXPECT_GE(acknowledged.size(), 3u);
    std::uint32_t previous = 0;
    for (const std::uint32_t ack : acknowledged) {
        // The first acknowledgement is measured from 0, so it has to exceed 1000; after one at
        // 1300 the next has to be at least 2301.
        EXPECT_GT(ack, previous + 1000) << "one acknowledgement per half bandwidth";
        EXPECT_NE(std::find(sentTotals.begin(), sentTotals.end(), ack), sentTotals.end())
            << ack << " is the count of all bytes received at the end of a read";
        previous = ack;
    }
}

// The count is the protocol's 32-bit sequence number; 4 GiB into a recording it wraps.
TEST(RtmpAcknowledgements, GoOnAcrossTheWrapOfTheByteCount) {
    constexpr std::uint32_t kBandwidth = 2500000;
    struct Step {
        std::uint32_t bytes;
        bool due;
        std::uint32_t total;
    };
    // Half the bandwidth is 1250000, and an acknowledgement is due only beyond it. In the third
    // step the count passes 4294967296 and goes on at 32704. After the acknowledgement at
    // 4294867296, adding 1250000 would itself wrap to 1150000; comparing the total 4294868296 with
    // that sum would answer too early, so the distance since the last acknowledgement has to be
    // what counts.
    const Step steps[] = {
        {4293000000u, true, 4293000000u},
        {1000000, false, 4294000000u},
        {1000000, true, 32704},     // wrapped: 2000000 since the last one
        {1250000, false, 1282704},  // exactly half the bandwidth since the last one
        {1, true, 1282705},
        {4293584591u, true, 4294867296u},
        {1000, false, 4294868296u},  // the last one plus half the bandwidth lies beyond the wrap
        {1249000, false, 1150000},
        {1, true, 1150001},
    };
    // One counter runs through all steps, so each expected value builds on the steps before it.
    rtmp::AckCounter counter;
    for (const Step& step : steps) {
        EXPECT_EQ(counter.Receive(step.bytes, kBandwidth), step.due) << "at " << step.total;
        EXPECT_EQ(counter.Total(), step.total);
    }
}

}  // namespace
