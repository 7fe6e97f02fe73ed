#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "recorder/amf/AMFValue.h"
#include "recorder/flv/FLVWriter.h"
#include "recorder/inet/RetryLimiter.h"
#include "recorder/log/Logger.h"
#include "recorder/rtmp/AMFPacket.h"
#include "recorder/rtmp/AckCounter.h"
#include "recorder/rtmp/ChunkReader.h"
#include "recorder/rtmp/ChunkWriter.h"
#include "recorder/rtmp/SecretValues.h"

namespace rtmp {

// The recorder's RTMP session: it resolves the server, connects to its addresses in turn, shakes
// hands, sends connect and createStream, lets the subclass play, and writes the media it receives
// into an FLV file while it reports title, file path and progress. Everything runs as completion
// handlers of one I/O context on one thread; a handler's exception leaves the context's run and
// ends the session. What depends on the site is left to the virtual operations.
//
// The owner runs the context until it has no more work and then destroys the client, before the
// context and without running it again.
class Client {
public:
    using ResultHandler = std::function<void(const AMFPacket& result)>;

    explicit Client(boost::asio::io_context& io);
    virtual ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void SetLogger(const std::shared_ptr<ILogger>& logger);
    // Recordings go into `folder`, the bytes the file system names it by (a "/" is added when
    // missing); without it into the current one.
    void SetOutputDirectory(const std::string& folder);

    // Starts the session, or starts it again after a restart: false when FetchStreamInfo declined
    // and nothing was started, true once the name resolution runs.
    bool Initialize();

    // Whether audio, video or aggregate data arrived; never cleared.
    bool DataReceived() const { return dataReceived_; }

    // The wait before a restart (10 s); how long a connect to one address may take before the
    // next address is tried (10 s); and the silence after which a connection counts as closed
    // (30 s, from the connect's success to the last byte received).
    void SetRestartWait(std::chrono::milliseconds wait) { restartWait_ = wait; }
    void SetConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }
    void SetSilenceLimit(std::chrono::milliseconds limit) { silenceLimit_ = limit; }

protected:
    // Finds the stream to record and, when no file is open yet, opens it. false: nothing to do.
    virtual bool FetchStreamInfo() = 0;
    // The server's host name and port (digits).
    virtual void GetServerAddress(std::string& host, std::string& port) = 0;
    // Adds members to the connect command's object, and values after it to `extra`.
    virtual void FillConnectParams(flash::AMFValue& object, std::vector<flash::AMFValue>& extra) = 0;
    // Sends the play command on StreamId(); called once createStream answered.
    virtual void Play() = 0;
    // A data message other than onMetaData. The base ends the session on onPlayStatus
    // "NetStream.Play.Complete".
    virtual void OnPlayStatus(const std::string& name, const flash::AMFValue& value);
    // A command the base does not handle; nothing in the base.
    virtual void OnCommand(const std::string& name, const AMFPacket& packet);
    // The subclass's clean-up when the session closes, is about to restart or cannot start.
    virtual void DoShutdown();
    // Whether a read that failed after delivering data restarts the session; false in the base.
    virtual bool RestartOnSocketError();

    std::int32_t StreamId() const { return streamId_; }
    const std::weak_ptr<ILogger>& Logger() const { return logger_; }
    // The file being written, as the report lines name it.
    const std::wstring& OutputFilePath() const { return outputFilePath_; }
    // The same as the file system names it: the bytes of the output folder as they were given.
    const std::string& OutputFileSystemPath() const { return outputFileSystemPath_; }

    // Reports the title and starts a new file named after it; the previous file is closed once
    // the new one exists.
    void OpenOutputFile(const std::wstring& title);
    // Queues a copy of `packet` on the chunk stream; packets leave one at a time, in order.
    void Send(const AMFPacket& packet, std::int32_t chunkStreamId);
    // The lowest free transaction id from 1, held until `handler` has run for its _result.
    std::int32_t RegisterResultHandler(ResultHandler handler);
    void CreateStream();
    void CloseStream();
    void CloseSocket();
    // Ends the connection quietly, as the server's closing messages do, for an end the subclass
    // learns of elsewhere (the broadcaster's "/disconnect" among the comments): whatever is still
    // under way on the connection, a connect or the handshake included, is dropped.
    void EndConnection();
    // Sends the AMF3-wrapped command `name` with transaction id 0, null and `arguments` on that
    // message and chunk stream, and logs it as ">> name:".
    void SendFlexCommand(const std::string& name, std::vector<flash::AMFValue> arguments, std::uint32_t messageStreamId,
                         std::int32_t chunkStreamId);
    // Starts the stream as the live services expect: a buffer of 60 s for StreamId(), then
    // receiveVideo and receiveAudio true and play with `playArguments` on chunk stream 8.
    void StartPlayback(std::vector<flash::AMFValue> playArguments);
    // Keeps `value` out of the logs and traces: dumps show only a short prefix of it.
    void RegisterSecret(const std::string& value);
    // The dump of a packet with the secrets masked, as much of it as a trace line keeps.
    std::string DumpPacket(const AMFPacket& packet) const;

private:
    using Bytes = std::shared_ptr<std::vector<std::uint8_t>>;
    using Addresses = std::shared_ptr<std::vector<boost::asio::ip::tcp::endpoint>>;

    // Session (Client.cpp).
    void OnResolve(const boost::system::error_code& error, std::vector<boost::asio::ip::tcp::endpoint> addresses);
    void ConnectTo(const Addresses& addresses, std::size_t index);
    void OnConnect(boost::system::error_code error, const Addresses& addresses, std::size_t index);
    void OnConnectTimer(const boost::system::error_code& error, unsigned attempt);
    void Handshake();
    void OnHandshake(const boost::system::error_code& error, const Bytes& sent);
    void OnHandshake1(const boost::system::error_code& error, const Bytes& sent, const Bytes& received);
    void ThrowIfError(const boost::system::error_code& error);
    void ConnectionClosed();
    void ClosedByServer(const wchar_t* message);
    // Ends this connection for good or until a restart: the file gets what was collected, the
    // subclass cleans up, and the reads still under way are dropped.
    void CloseConnection();
    void OnReadError(const boost::system::error_code& error);
    void ScheduleRestart();
    void WatchSilence();
    void ArmSilenceTimer();
    void OnSilenceTimer(const boost::system::error_code& error);
    void StopWatchingSilence();

    // Chunk stream, control messages and sending (ClientMessages.cpp).
    void StartRead();
    void OnReadable(const boost::system::error_code& error);
    // Reads what the socket holds; false once the connection has ended.
    bool ReadAvailable();
    void OnRead(const boost::system::error_code& error, std::size_t bytes);
    void StartStreaming();
    void ArmReadTick();
    void OnReadTick(const boost::system::error_code& error);
    void StopReading();
    void Acknowledge();
    void ParseReceived(std::size_t available);
    // `bytes` are the message's: its Payload's, or still in the read buffer when it came in one
    // chunk. Media is written from there; other messages are read from the Payload.
    void DispatchMessage(ChunkStream& message, std::span<const std::uint8_t> bytes);
    void OnChunkSize(ChunkStream& message);
    void OnBytesRead(ChunkStream& message);
    void OnPing(ChunkStream& message);
    void OnServerBW(ChunkStream& message);
    void OnClientBW(ChunkStream& message);
    void SendControl(std::shared_ptr<PacketBase> packet);
    void Enqueue(std::shared_ptr<PacketBase> packet);
    void WriteNextPacket();
    void OnWritePacket(const boost::system::error_code& error);

    // Commands (ClientCommands.cpp).
    void Connect();
    void OnConnectResult(const AMFPacket& result);
    void OnCreateStreamResult(const AMFPacket& result);
    void CallResultHandler(const AMFPacket& result, double id);
    void OnInvoke(ChunkStream& message);
    void OnStatus(const AMFPacket& packet);
    void OnNotify(ChunkStream& message);
    void OnFlexMessage(ChunkStream& message);

    // Recording output (ClientOutput.cpp).
    void OnAudio(ChunkStream& message, std::span<const std::uint8_t> bytes);
    void OnVideo(ChunkStream& message, std::span<const std::uint8_t> bytes);
    // An audio or video message as one tag, whether or not a file is open yet.
    void WriteMedia(ChunkStream& message, std::span<const std::uint8_t> bytes, std::uint8_t tagType);
    void OnAggregate(ChunkStream& message, std::span<const std::uint8_t> bytes);
    // The writer keeps bytes that were put together in the message's Payload, so that they reach
    // the file without another copy; bytes still in the read buffer are copied.
    bool KeptByWriter(ChunkStream& message, std::span<const std::uint8_t>& bytes);
    void OnMetaData(ChunkStream& message);
    // Hands what the writer collected to the file: at every progress report and when the
    // connection closes, so a recorder ended at any moment loses at most a second.
    void FlushOutput();
    void ReportProgress();

    boost::asio::ip::tcp::socket socket_;
    boost::asio::ip::tcp::resolver resolver_;
    boost::asio::steady_timer restartTimer_;
    boost::asio::steady_timer connectTimer_;
    boost::asio::steady_timer silenceTimer_;
    boost::asio::steady_timer readTick_;  // reads what waits below the low watermark

    std::weak_ptr<ILogger> logger_;

    ChunkReader reader_;  // the incoming chunk streams and chunk size
    ChunkWriter writer_;  // the outgoing header state
    std::uint32_t windowAckSize_ = 2500000;
    std::uint32_t peerBandwidth_ = 2500000;
    std::uint8_t peerBandwidthLimitType_ = 0;
    AckCounter received_;

    std::vector<std::uint8_t> readBuffer_;
    std::size_t unparsed_ = 0;  // received bytes at the buffer's start not parsed yet
    bool streaming_ = false;    // media flows: reads wait for many bytes or the tick

    ByteBuffer headerBytes_;
    ByteBuffer payloadBytes_;
    std::deque<std::shared_ptr<PacketBase>> sendQueue_;  // the front one is being written

    std::map<std::int32_t, ResultHandler> resultHandlers_;

    std::string outputFolder_;
    std::wstring outputFilePath_;
    std::string outputFileSystemPath_;
    std::unique_ptr<flv::FLVWriter> flvWriter_;
    std::uint32_t lastProgressTick_ = 0;

    RetryLimiter retryLimiter_;
    bool closing_ = false;  // closed by the server or waiting to restart: reads are dropped
    std::int32_t streamId_ = 0;
    bool dataReceived_ = false;

    std::chrono::milliseconds restartWait_{10000};
    std::chrono::milliseconds connectTimeout_{10000};
    std::chrono::milliseconds silenceLimit_{30000};
    unsigned connectAttempt_ = 0;   // the connect the timer watches; counted on at each completion
    bool connectTimedOut_ = false;  // the timer closed the socket of the current connect
    std::chrono::steady_clock::time_point lastActivity_;
    bool watchingSilence_ = false;
    bool dropped_ = false;  // the silence or the subclass ended this connection: its completions are dropped

    SecretValues secrets_;
};

}  // namespace rtmp
