// The chunk stream of rtmp::Client: reading and dispatching messages, the protocol control
// messages, acknowledgements and the send queue.
#include <array>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>
#include <cstring>

#include "recorder/log/DebugTrace.h"
#include "recorder/rtmp/Client.h"

namespace rtmp {
namespace {

// Once media flows, the socket wakes the session only when this much waits to be read, and a
// tick reads what waits below it, so a stream costs few wake-ups and each read is large; a
// message waits at most one tick.
constexpr int kStreamingLowWatermark = 65536;
constexpr std::chrono::milliseconds kReadTick{200};

}  // namespace

// The wait reports only that data is there and moves no bytes; ReadAvailable does the reading.
// OnReadable starts the next wait after the previous one has completed.
void Client::StartRead() {
    socket_.async_wait(boost::asio::ip::tcp::socket::wait_read,
                       [this](const boost::system::error_code& error) { OnReadable(error); });
}

void Client::OnReadable(const boost::system::error_code& error) {
    // The tick's read may have found the end of the connection and closed the socket already.
    if (error == boost::asio::error::operation_aborted && !closing_ && !dropped_ && !socket_.is_open()) return;
    if (error) {
        // With zero bytes OnRead takes the path to ConnectionClosed, unless the session is already
        // closing or dropped.
        OnRead(error, 0);
        return;
    }
    // After a closing message the next wait still starts, and its completion is dropped.
    if (ReadAvailable() || closing_) StartRead();
}

// Reads until the socket has nothing more and returns true while the connection can still be used,
// which tells both callers whether to arm their next wait or tick. The loop relies on a
// non-blocking socket, where an empty one gives would_block.
bool Client::ReadAvailable() {
    for (;;) {
        if (closing_ || dropped_ || !socket_.is_open()) return false;
        boost::system::error_code error;
        // An unfinished chunk header from the last read lies at the front, and new bytes go behind
        // it. With a buffer of 1000 bytes and 5 left over, room is 995: a read of 995 goes round
        // again, one of 400 ends the loop.
        const std::size_t room = readBuffer_.size() - unparsed_;
        const std::size_t bytes = socket_.read_some(boost::asio::buffer(readBuffer_.data() + unparsed_, room), error);
        if (error == boost::asio::error::would_block) return true;
        OnRead(error, bytes);
        // OnRead may have closed or dropped the session while handling messages, so the state is
        // tested again after it.
        if (bytes < room) return !closing_ && !dropped_ && socket_.is_open();
    }
}

void Client::OnRead(const boost::system::error_code& error, std::size_t bytes) {
    if (dropped_) return;
    if (closing_) {
        DebugTrace("[RTMP] Socket already closed. silently return.");
        return;
    }
    // Tested before the error, so a failed read without data counts as a closed connection, and
    // OnReadError sees only errors that came with bytes.
    if (bytes == 0) {
        ConnectionClosed();
        return;
    }
    if (error) {
        OnReadError(error);
        return;
    }
    lastActivity_ = std::chrono::steady_clock::now();
    // Counted before parsing, so a peer bandwidth message within these bytes takes effect from the
    // next read on.
    if (received_.Receive(static_cast<std::uint32_t>(bytes), peerBandwidth_)) Acknowledge();
    ParseReceived(unparsed_ + bytes);
    // The media handlers set dataReceived_ during the parse above, so the switch follows the first
    // media message. The streaming_ test keeps a second chain of ticks from starting.
    if (dataReceived_ && !streaming_ && socket_.is_open() && !closing_) StartStreaming();
}

void Client::StartStreaming() {
    streaming_ = true;
    boost::system::error_code ignored;
    // A failure can be ignored: the socket then keeps its earlier watermark, and the tick reads in
    // either case.
    socket_.set_option(boost::asio::socket_base::receive_low_watermark(kStreamingLowWatermark), ignored);
    ArmReadTick();
}

void Client::ArmReadTick() {
    readTick_.expires_after(kReadTick);
    readTick_.async_wait([this](const boost::system::error_code& error) { OnReadTick(error); });
}

void Client::OnReadTick(const boost::system::error_code& error) {
    // StopReading's cancel arrives as an error. The flag also covers a completion that was already
    // queued when the timer was cancelled.
    if (error || !streaming_) return;
    // Armed again only after the read, so ticks do not overlap, and they end with the connection.
    if (ReadAvailable()) ArmReadTick();
}

void Client::StopReading() {
    streaming_ = false;
    readTick_.cancel();
}

// Due by the peer bandwidth, not the window acknowledgement size.
void Client::Acknowledge() {
    DebugTrace("[RTMP] >> Sending BytesRead.");
    auto ack = std::make_shared<BytesRead>(received_.Total());
    DebugTrace("[RTMP] >> %s", ack->ToString());
    SendControl(std::move(ack));
}

// Parses everything received; only the start of a chunk header can be left, which moves to the
// buffer's start.
void Client::ParseReceived(std::size_t available) {
    std::size_t offset = 0;
    ChunkReadResult result;
    // Zero consumed bytes mean that the rest is too short to go on. A chunk that does not finish
    // its message is consumed without a Completed one, and the loop continues.
    while ((result = reader_.ReadChunk(readBuffer_.data() + offset, available - offset)).Consumed != 0) {
        offset += result.Consumed;
        if (!result.Completed) continue;
        ChunkStream& message = *result.Completed;
        if (message.MessageLength != 0) {
            DispatchMessage(message, result.Message);
        } else {
            DebugTrace("[RTMP] ######################### NO DATA PACKET ############################");
        }
        // Empties the payload for the next message on this chunk stream. Handlers that need the
        // bytes longer must have kept or written them by now.
        message.Payload.Clear();
    }
    unparsed_ = available - offset;
    // Source and target can overlap, hence memmove. With 1000 bytes available and 996 parsed, the
    // last 4 move to the front and the next read starts at index 4.
    if (offset > 0 && unparsed_ > 0) std::memmove(readBuffer_.data(), readBuffer_.data() + offset, unparsed_);
}

void Client::DispatchMessage(ChunkStream& message, std::span<const std::uint8_t> bytes) {
    // Media goes out first, straight from `bytes`, which spares it the copy into Payload made
    // below for the other types.
    switch (message.MessageTypeId) {
    case 8: OnAudio(message, bytes); return;
    case 9: OnVideo(message, bytes); return;
    case 22: OnAggregate(message, bytes); return;
    default: break;
    }
    // The decoders read from Payload, so a message that was not gathered there is copied in first.
    if (message.Payload.Size() == 0) message.Payload.Data.assign(bytes.begin(), bytes.end());
    message.Payload.Position = 0;
    switch (message.MessageTypeId) {
    case 1: OnChunkSize(message); break;
    case 3: OnBytesRead(message); break;
    case 4: OnPing(message); break;
    case 5: OnServerBW(message); break;
    case 6: OnClientBW(message); break;
    case 17: OnFlexMessage(message); break;
    case 18: OnNotify(message); break;
    case 19: DebugTrace("[RTMP] << SharedObject"); break;
    case 20: OnInvoke(message); break;
    default: DebugTrace("[RTMP] << Unknown Packet Type."); break;
    }
}

void Client::OnChunkSize(ChunkStream& message) {
    const std::uint32_t size = message.Payload.ReadUInt32BE();
    DebugTrace("[RTMP] ChunkSize changed. (%d)", size);
    // ParseReceived goes on with the same reader, so the new size already holds for the next chunk
    // in the buffer.
    reader_.SetChunkSize(size);
}

void Client::OnBytesRead(ChunkStream& message) {
    DebugTrace("[RTMP] << BytesRead size(%d)", BytesRead::Decode(message.Payload).SequenceNumber);
}

void Client::OnPing(ChunkStream& message) {
    const Ping ping = Ping::Decode(message.Payload);
    DebugTrace("[RTMP] << PING type(%d) time(%d)", ping.EventType, ping.Value);
    // Only a ping request is answered, with its own value sent back; other event types are just
    // traced.
    if (ping.EventType != Ping::kPingRequest) return;
    SendControl(std::make_shared<Ping>(Ping::kPingResponse, ping.Value));
    DebugTrace("[RTMP] >> PING type(%d) time(%d)", Ping::kPingResponse, ping.Value);
}

void Client::OnServerBW(ChunkStream& message) {
    const ServerBW packet = ServerBW::Decode(message.Payload);
    windowAckSize_ = packet.Size;
    DebugTrace("[RTMP] << %s", packet.ToString());
    SendControl(std::make_shared<ServerBW>(packet.Size));
}

void Client::OnClientBW(ChunkStream& message) {
    const ClientBW packet = ClientBW::Decode(message.Payload);
    // OnRead passes this value to received_, which decides by it when an acknowledgement is due.
    peerBandwidth_ = packet.Bandwidth;
    peerBandwidthLimitType_ = packet.LimitType;
    DebugTrace("[RTMP] << %s", packet.ToString());
}

void Client::Send(const AMFPacket& packet, std::int32_t chunkStreamId) {
    // The write finishes after the caller has returned, so the queue owns a copy and the caller
    // can still log its packet.
    auto copy = std::make_shared<AMFPacket>(packet);
    copy->ChunkStreamId = chunkStreamId;
    Enqueue(std::move(copy));
}

void Client::SendControl(std::shared_ptr<PacketBase> packet) {
    packet->ChunkStreamId = 2;
    Enqueue(std::move(packet));
}

void Client::Enqueue(std::shared_ptr<PacketBase> packet) {
    // Taken before the push: a packet stays at the front while it is being written, so a non-empty
    // queue means a write is under way. A second async_write then could mix its bytes with the
    // first.
    const bool idle = sendQueue_.empty();
    sendQueue_.push_back(std::move(packet));
    if (idle) WriteNextPacket();
}

// Needs a non-empty queue and no write under way. Both byte buffers are members because
// async_write does not copy them; they must stay untouched until OnWritePacket runs.
void Client::WriteNextPacket() {
    headerBytes_.Clear();
    payloadBytes_.Clear();
    writer_.WriteChunks(*sendQueue_.front(), headerBytes_, payloadBytes_);
    const std::array<boost::asio::const_buffer, 2> buffers{boost::asio::buffer(headerBytes_.Data),
                                                           boost::asio::buffer(payloadBytes_.Data)};
    boost::asio::async_write(socket_, buffers,
                             [this](const boost::system::error_code& error, std::size_t) { OnWritePacket(error); });
}

void Client::OnWritePacket(const boost::system::error_code& error) {
    DebugTrace("[RTMP] OnWritePacket QueueCount:%d", sendQueue_.size());
    if (dropped_) return;
    // Leaves the completion handler and surfaces in whoever runs the io_context.
    if (error) throw boost::system::system_error(error);
    // Removed only now that it is written. With three packets queued, two remain and the next
    // write starts; after the last one, Enqueue finds the queue idle.
    sendQueue_.pop_front();
    if (!sendQueue_.empty()) WriteNextPacket();
}

}  // namespace rtmp
