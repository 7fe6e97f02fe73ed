/*
 * Plays the server side of RTMP on a loopback port, so that a test can script what a client
 * receives. The free functions build messages and split them into chunks; PeerConnection does the
 * handshake, joins the client's chunks into messages and sends prepared bytes. ScriptedPeer
 * accepts connections on its own thread and hands each to the script, turning a thrown error into
 * a test failure. The handshake must come before the first message is read, because both consume
 * the same buffered bytes.
 */
#include "tests/recorder/ScriptedPeer.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/variant/get.hpp>

#include "recorder/amf/AMFCodec.h"
#include "tests/support/BigEndian.h"

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr std::size_t kHandshakeSize = 1536;
constexpr std::uint32_t kClientChunkSize = 128;

// Ids up to 63 share the first byte with the format, ids up to 319 take one more byte and larger
// ones two, low byte first. Format 3 with id 1000 gives 1000 - 64 = 936 = 0x3A8, so the bytes are
// C1 A8 03.
std::string BasicHeader(unsigned format, std::uint32_t id) {
    const char top = static_cast<char>(format << 6);
    if (id < 64) return std::string(1, static_cast<char>(top | id));
    if (id < 320) return std::string{static_cast<char>(top | 0), static_cast<char>(id - 64)};
    return std::string{static_cast<char>(top | 1), static_cast<char>((id - 64) & 0xFF),
                       static_cast<char>((id - 64) >> 8)};
}

std::string AMFBody(const std::vector<flash::AMFValue>& values) {
    ByteBuffer body;
    for (const auto& value : values) flash::WriteAMFValue(body, value);
    return std::string(body.Data.begin(), body.Data.end());
}

}  // namespace

std::string ClientMessage::Name() const {
    if (Values.empty() || Values[0].IsNull()) return "";
    // The pointer form of boost::get yields null for another type instead of throwing, so a
    // command without a string name reads as empty.
    const std::string* name = boost::get<std::string>(&Values[0].Get());
    return name ? *name : "";
}

double ClientMessage::TransactionId() const {
    if (Values.size() < 2 || Values[1].IsNull()) return -1;
    const double* id = boost::get<double>(&Values[1].Get());
    return id ? *id : -1;
}

// The first chunk has the header of the chosen format; the rest begin with a format 3 basic
// header. A payload of 300 bytes with chunks of 128 becomes pieces of 128, 128 and 44. An empty
// payload yields the header alone, and chunkSize must be above 0 or the loop wouldn't advance.
std::string Chunks(const PeerMessage& message, unsigned format, std::uint32_t chunkSize, bool repeatExtended) {
    // 0xFFFFFF in the 3-byte field announces the 4-byte one, so that value itself already needs
    // the extended form.
    const bool extended = message.Timestamp >= 0xFFFFFF;
    const std::string extendedField = extended ? ToBigEndian(message.Timestamp, 4) : "";
    std::string bytes = BasicHeader(format, message.ChunkStreamId);
    if (format <= 2) bytes += ToBigEndian(extended ? 0xFFFFFF : message.Timestamp, 3);
    if (format <= 1) {
        bytes += ToBigEndian(static_cast<std::uint32_t>(message.Payload.size()), 3);
        bytes += static_cast<char>(message.Type);
    }
    if (format == 0) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(message.StreamId >> (8 * i));
    }
    if (format <= 2) bytes += extendedField;
    for (std::size_t done = 0; done < message.Payload.size(); done += chunkSize) {
        if (done > 0) {
            bytes += BasicHeader(3, message.ChunkStreamId);
            if (repeatExtended) bytes += extendedField;
        }
        bytes += message.Payload.substr(done, chunkSize);
    }
    return bytes;
}

PeerMessage Command(const std::vector<flash::AMFValue>& values, std::uint32_t streamId) {
    return {3, 0, 20, streamId, AMFBody(values)};
}

PeerMessage Data(const std::vector<flash::AMFValue>& values, std::uint32_t streamId) {
    return {5, 0, 18, streamId, AMFBody(values)};
}

PeerMessage Control(std::uint8_t type, const std::string& payload) { return {2, 0, type, 0, payload}; }

PeerMessage Media(std::uint8_t type, std::uint32_t timestamp, const std::string& payload) {
    return {6, timestamp, type, 1, payload};
}

PeerMessage Status(const std::string& code, std::uint32_t streamId) {
    const auto info = flash::MakeObject({{"level", flash::MakeString("status")}, {"code", flash::MakeString(code)}});
    return Command({flash::MakeString("onStatus"), flash::MakeNumber(0), {}, info}, streamId);
}

PeerMessage Result(double transactionId, const flash::AMFValue& value) {
    return Command({flash::MakeString("_result"), flash::MakeNumber(transactionId), {}, value});
}

std::string Pattern(std::size_t length, std::uint8_t first) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(first + i);
    return bytes;
}

PeerConnection::PeerConnection(tcp::socket socket) : socket_(std::move(socket)) {
    socket_.set_option(tcp::no_delay(true));
}

PeerConnection::Awaitable<std::string> PeerConnection::Read(std::size_t length) {
    // The socket may deliver more than was asked for; the surplus stays in buffered_ for the next
    // Read. If the connection ends first, async_read_some throws and the coroutine ends with that
    // error.
    while (buffered_.size() < length) {
        const std::size_t n = co_await socket_.async_read_some(asio::buffer(readChunk_), asio::use_awaitable);
        buffered_.append(readChunk_.data(), n);
    }
    std::string bytes = buffered_.substr(0, length);
    buffered_.erase(0, length);
    co_return bytes;
}

PeerConnection::Awaitable<void> PeerConnection::Handshake(S2Form form) {
    const std::string c0c1 = co_await Read(1 + kHandshakeSize);
    EXPECT_EQ(c0c1[0], 3) << "C0";
    EXPECT_EQ(c0c1.substr(5, 4), std::string(4, '\0')) << "C1's zero field";
    C1 = c0c1.substr(1);
    const std::string s1 = BigEndian32(1234) + std::string(4, '\0') + Pattern(kHandshakeSize - 8, 7);
    std::string s2 = C1;
    if (form == S2Form::FirstEightChanged) s2.replace(0, 8, "\x01\x02\x03\x04\x05\x06\x07\x08");
    if (form == S2Form::RandomPartChanged) s2[1000] = static_cast<char>(s2[1000] ^ 0x55);
    // The joined string is a temporary, but it lives until the awaited write has completed.
    co_await asio::async_write(socket_, asio::buffer("\x03" + s1 + s2), asio::use_awaitable);
    EXPECT_EQ(co_await Read(kHandshakeSize), s1) << "C2 echoes S1";
}

// Returns once play has been read and leaves it unanswered, so the script decides what the client
// gets next.
PeerConnection::Awaitable<void> PeerConnection::StartPlaying(double streamId) {
    co_await Handshake();
    const ClientMessage connect = co_await ReadCommand();
    EXPECT_EQ(connect.Name(), "connect");
    const PeerMessage success = Result(
        connect.TransactionId(), flash::MakeObject({{"code", flash::MakeString("NetConnection.Connect.Success")}}));
    co_await Send(success);
    const ClientMessage createStream = co_await ReadCommand();
    EXPECT_EQ(createStream.Name(), "createStream");
    co_await Send(Result(createStream.TransactionId(), flash::MakeNumber(streamId)));
    // The live services' clients send other commands first.
    while ((co_await ReadCommand()).Name() != "play") {}
}

PeerConnection::Awaitable<ClientMessage> PeerConnection::ReadMessage() {
    for (;;) {
        const std::uint8_t basic = static_cast<std::uint8_t>((co_await Read(1))[0]);
        const unsigned format = basic >> 6;
        const std::uint32_t id = basic & 0x3F;
        // State is kept per chunk stream because chunks of different messages may interleave, and
        // formats 1 to 3 take the fields they omit from the previous header on the same stream.
        InStream& stream = streams_[id];
        if (format <= 2) {
            const std::string header = co_await Read(format == 0 ? 11 : format == 1 ? 7 : 3);
            stream.Format = format;
            stream.Payload.clear();
            const std::uint32_t timestamp = FromBigEndian(header, 0, 3);
            stream.TimestampField = timestamp;
            // Format 0 carries an absolute time, formats 1 and 2 a delta: 1000 followed by a delta
            // of 40 gives 1040.
            stream.Timestamp = format == 0 ? timestamp : stream.Timestamp + timestamp;
            if (format <= 1) {
                stream.Length = FromBigEndian(header, 3, 3);
                stream.Type = static_cast<std::uint8_t>(header[6]);
            }
            if (format == 0) {
                stream.StreamId = 0;
                for (int i = 3; i >= 0; --i)
                    stream.StreamId = stream.StreamId << 8 | static_cast<std::uint8_t>(header[7 + i]);
            }
        } else if (stream.Payload.empty()) {
            // With no payload pending, this chunk opens a new message that reuses the last header;
            // otherwise it continues one whose opening format must stay.
            stream.Format = 3;
        }
        const std::size_t piece = std::min<std::size_t>(stream.Length - stream.Payload.size(), kClientChunkSize);
        stream.Payload += co_await Read(piece);
        if (stream.Payload.size() < stream.Length) continue;

        ClientMessage message{stream.Format,  id, stream.Type, stream.StreamId, stream.Timestamp, stream.TimestampField,
                              stream.Payload, {}};
        stream.Payload.clear();
        if (message.Type == 20 || message.Type == 17) {
            ByteBuffer body;
            body.Data.assign(message.Payload.begin(), message.Payload.end());
            if (message.Type == 17) body.Position = 1;  // the AMF3 marker
            flash::AMFDecoder decoder;
            while (body.Position < body.Size()) message.Values.push_back(flash::DecodeAMFValue(body, decoder));
        }
        Received.push_back(message);
        co_return message;
    }
}

// Messages of other types are skipped here but remain in Received.
PeerConnection::Awaitable<ClientMessage> PeerConnection::ReadCommand() {
    for (;;) {
        ClientMessage message = co_await ReadMessage();
        if (message.Type == 20 || message.Type == 17) co_return message;
    }
}

PeerConnection::Awaitable<void> PeerConnection::Send(std::string bytes) {
    co_await asio::async_write(socket_, asio::buffer(bytes), asio::use_awaitable);
    BytesSent += bytes.size();
}

PeerConnection::Awaitable<void> PeerConnection::Pause(std::chrono::milliseconds time) { return PauseFor(time); }

PeerConnection::Awaitable<bool> PeerConnection::WaitForClose(std::chrono::milliseconds limit) {
    return ReadUntilClosed(socket_, limit, [this]() -> Awaitable<void> { co_await ReadMessage(); });
}

asio::awaitable<void> PauseFor(std::chrono::milliseconds time) {
    asio::steady_timer timer(co_await asio::this_coro::executor, time);
    co_await timer.async_wait(asio::use_awaitable);
}

asio::awaitable<bool> ReadUntilClosed(tcp::socket& socket, std::chrono::milliseconds limit,
                                      std::function<asio::awaitable<void>()> read) {
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    bool timedOut = false;
    // Cancelling the timer calls this handler with an error, which must not count as a timeout. On
    // a real timeout, cancelling the socket makes the pending read throw and so ends the loop
    // below.
    timer.async_wait([&](const boost::system::error_code& error) {
        if (error) return;
        timedOut = true;
        socket.cancel();
    });
    try {
        for (;;) co_await read();
    } catch (const boost::system::system_error&) {
        // The end of the stream, or the time ran out.
    }
    timer.cancel();
    co_return !timedOut;
}

// Port 0 lets the system choose a free port, and the acceptor listens as soon as it's constructed,
// so a client may connect before the thread runs. Serve is queued before the thread starts, as run
// would return at once without work.
ScriptedPeer::ScriptedPeer(Script script, int connections)
    : script_(std::move(script)), acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    finished_ = done_.get_future();
    asio::co_spawn(io_, Serve(connections), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
}

ScriptedPeer::~ScriptedPeer() { Stop(); }

std::string ScriptedPeer::Port() const { return std::to_string(acceptor_.local_endpoint().port()); }

// The wait comes before Stop because Stop abandons a script that's still running.
bool ScriptedPeer::Finish(std::chrono::milliseconds limit) {
    const bool finished = finished_.wait_for(limit) == std::future_status::ready;
    Stop();
    return finished;
}

// Connections are served one after another. Each PeerConnection is destroyed before the next
// accept, and an error ends just its own connection, so done_ is set even after failures.
asio::awaitable<void> ScriptedPeer::Serve(int connections) {
    for (int i = 0; i < connections; ++i) {
        try {
            PeerConnection connection(co_await acceptor_.async_accept(asio::use_awaitable));
            co_await script_(connection);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "scripted peer, connection " << i + 1 << ": " << e.what();
        }
    }
    done_.set_value();
}

void ScriptedPeer::Stop() {
    // Finish and the destructor both call Stop; after the first join the thread is no longer
    // joinable and the second call does nothing.
    if (!thread_.joinable()) return;
    asio::post(io_, [this] { io_.stop(); });
    thread_.join();
}
