#pragma once

// Boost 1.74's coroutine support uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "recorder/amf/AMFValue.h"

// A small RTMP server for the cases nginx cannot be made to send: each accepted connection runs
// a script, a coroutine that reads what the client sends and writes hand-made chunks. The server
// runs on a thread and an I/O context of its own, on 127.0.0.1 and a port the system chose.

// The waits of the scripted servers' coroutines. PauseFor waits `time`; ReadUntilClosed runs
// `read` until it raises (the client closed the connection), false when `limit` passed first, which
// cancels what `socket` has under way.
boost::asio::awaitable<void> PauseFor(std::chrono::milliseconds time);
boost::asio::awaitable<bool> ReadUntilClosed(boost::asio::ip::tcp::socket& socket, std::chrono::milliseconds limit,
                                             std::function<boost::asio::awaitable<void>()> read);

// A message the client sent, put together from its chunks.
struct ClientMessage {
    unsigned Format = 0;  // of its first chunk
    std::uint32_t ChunkStreamId = 0;
    std::uint8_t Type = 0;
    std::uint32_t StreamId = 0;
    std::uint32_t Timestamp = 0;
    std::uint32_t TimestampField = 0;  // as its first chunk's header carried it
    std::string Payload;
    std::vector<flash::AMFValue> Values;  // of a command (type 20, or 17 behind its AMF3 marker)

    std::string Name() const;  // the command's name; empty for other messages
    double TransactionId() const;
};

// A message the peer sends.
struct PeerMessage {
    std::uint32_t ChunkStreamId = 3;
    std::uint32_t Timestamp = 0;  // the value of the timestamp field: absolute in format 0, else a delta
    std::uint8_t Type = 0;
    std::uint32_t StreamId = 0;
    std::string Payload;
};

// The chunks of a message: the first with a header of `format` (the basic header in its one-,
// two- or three-byte form by the id), then a format-3 header after every `chunkSize` bytes. A
// timestamp of 0xFFFFFF or more goes into the extended field, which continuation headers repeat
// when `repeatExtended` is set.
std::string Chunks(const PeerMessage& message, unsigned format = 0, std::uint32_t chunkSize = 128,
                   bool repeatExtended = false);

// A command message (type 20) on chunk stream 3.
PeerMessage Command(const std::vector<flash::AMFValue>& values, std::uint32_t streamId = 0);
// A data message (type 18) on chunk stream 5.
PeerMessage Data(const std::vector<flash::AMFValue>& values, std::uint32_t streamId = 1);
// A protocol control message on chunk stream 2.
PeerMessage Control(std::uint8_t type, const std::string& payload);
// A media message on chunk stream 6 (audio 8, video 9, aggregate 22) of message stream 1.
PeerMessage Media(std::uint8_t type, std::uint32_t timestamp, const std::string& payload);
// An onStatus command with that code.
PeerMessage Status(const std::string& code, std::uint32_t streamId = 1);
// A _result whose fourth value is `value`.
PeerMessage Result(double transactionId, const flash::AMFValue& value);
// `length` bytes counting up from `first`, so that misplaced bytes show.
std::string Pattern(std::size_t length, std::uint8_t first = 0);

enum class S2Form { Echo, FirstEightChanged, RandomPartChanged };

class PeerConnection {
public:
    template <class T>
    using Awaitable = boost::asio::awaitable<T>;

    explicit PeerConnection(boost::asio::ip::tcp::socket socket);

    // Reads C0 and C1, writes S0, S1 and S2 (C1 echoed in the given form), reads C2 and checks that
    // it echoes S1.
    Awaitable<void> Handshake(S2Form form = S2Form::Echo);
    // Handshake, then answers connect with success and createStream with `streamId`, and reads the
    // commands up to play.
    Awaitable<void> StartPlaying(double streamId = 1);

    Awaitable<std::string> Read(std::size_t length);
    Awaitable<ClientMessage> ReadMessage();
    // The next command (type 20 or 17); other messages are kept in Received on the way.
    Awaitable<ClientMessage> ReadCommand();
    Awaitable<void> Send(std::string bytes);  // by value: a coroutine must not hold a reference
    Awaitable<void> Send(const PeerMessage& message) { return Send(Chunks(message)); }
    Awaitable<void> Pause(std::chrono::milliseconds time);
    // Reads until the client closes the connection; false when it does not within `limit`.
    Awaitable<bool> WaitForClose(std::chrono::milliseconds limit = std::chrono::seconds(5));

    std::string C1;                       // what the client sent in its handshake
    std::vector<ClientMessage> Received;  // every message read so far
    std::size_t BytesSent = 0;            // after the handshake

private:
    struct InStream {
        unsigned Format = 0;
        std::uint32_t Length = 0;
        std::uint8_t Type = 0;
        std::uint32_t StreamId = 0;
        std::uint32_t Timestamp = 0;
        std::uint32_t TimestampField = 0;
        std::string Payload;
    };

    boost::asio::ip::tcp::socket socket_;
    std::vector<char> readChunk_ = std::vector<char>(65536);
    std::string buffered_;  // read but not taken yet
    std::map<std::uint32_t, InStream> streams_;
};

class ScriptedPeer {
public:
    using Script = std::function<boost::asio::awaitable<void>(PeerConnection&)>;

    // Serves `connections` connections one after another, each with `script`.
    explicit ScriptedPeer(Script script, int connections = 1);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::string Port() const;
    // Waits until every connection's script has ended; false when that takes longer than `limit`.
    bool Finish(std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    boost::asio::awaitable<void> Serve(int connections);
    void Stop();

    Script script_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::promise<void> done_;
    std::future<void> finished_;
    std::thread thread_;
};
