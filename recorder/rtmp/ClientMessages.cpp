// The chunk stream of rtmp::Client: reading and dispatching messages, the protocol control
// messages, acknowledgements and the send queue.
#include <algorithm>
#include <array>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>
#include <cstring>

#include "recorder/log/DebugTrace.h"
#include "recorder/rtmp/Client.h"

namespace rtmp {
namespace {

// A read of less than this waits a moment before the next one, so that a stream of small
// messages is read in few wake-ups; a larger read means the peer sends fast, and reading goes on
// at once.
constexpr std::size_t kBusyRead = 65536;
constexpr std::chrono::milliseconds kReadPause{30};

}  // namespace

void Client::StartRead() {
    socket_.async_read_some(boost::asio::buffer(readBuffer_.data() + unparsed_, readBuffer_.size() - unparsed_),
                            [this](const boost::system::error_code& error, std::size_t bytes) { OnRead(error, bytes); });
}

void Client::OnRead(const boost::system::error_code& error, std::size_t bytes) {
    if (silenced_) return;
    if (closing_) {
        DebugTrace("[RTMP] Socket already closed. silently return.");
        return;
    }
    if (bytes == 0) {
        ConnectionClosed();
        return;
    }
    if (error) {
        OnReadError(error);
        return;
    }
    lastActivity_ = std::chrono::steady_clock::now();
    if (received_.Receive(static_cast<std::uint32_t>(bytes), peerBandwidth_)) Acknowledge();
    ParseReceived(unparsed_ + bytes);
    if (bytes >= kBusyRead) {
        StartRead();
        return;
    }
    readPause_.expires_after(kReadPause);
    readPause_.async_wait([this](const boost::system::error_code& error) {
        if (!error) StartRead();
    });
}

// Due by the peer bandwidth, not the window acknowledgement size.
void Client::Acknowledge() {
    DebugTrace("[RTMP] >> Sending BytesRead.");
    auto ack = std::make_shared<BytesRead>(received_.Total());
    DebugTrace("[RTMP] >> %s", ack->ToString());
    SendControl(std::move(ack));
}

// Parses every complete chunk, then moves the rest to the buffer's start once. A chunk larger
// than the buffer makes the buffer grow to hold it.
void Client::ParseReceived(std::size_t available) {
    std::size_t offset = 0;
    ChunkReadResult result;
    while ((result = reader_.ReadChunk(readBuffer_.data() + offset, available - offset)).Consumed != 0) {
        offset += result.Consumed;
        if (!result.Completed) continue;
        ChunkStream& message = *result.Completed;
        if (message.MessageLength != 0) {
            DispatchMessage(message);
        } else {
            DebugTrace("[RTMP] ######################### NO DATA PACKET ############################");
        }
        message.Payload.Clear();
    }
    unparsed_ = available - offset;
    if (offset > 0 && unparsed_ > 0) std::memmove(readBuffer_.data(), readBuffer_.data() + offset, unparsed_);
    if (unparsed_ == readBuffer_.size()) readBuffer_.resize(std::max(result.Needed, readBuffer_.size() + 1));
}

void Client::DispatchMessage(ChunkStream& message) {
    message.Payload.Position = 0;
    switch (message.MessageTypeId) {
    case 1: OnChunkSize(message); break;
    case 3: OnBytesRead(message); break;
    case 4: OnPing(message); break;
    case 5: OnServerBW(message); break;
    case 6: OnClientBW(message); break;
    case 8: OnAudio(message); break;
    case 9: OnVideo(message); break;
    case 17: OnFlexMessage(message); break;
    case 18: OnNotify(message); break;
    case 19: DebugTrace("[RTMP] << SharedObject"); break;
    case 20: OnInvoke(message); break;
    case 22: OnAggregate(message); break;
    default: DebugTrace("[RTMP] << Unknown Packet Type."); break;
    }
}

void Client::OnChunkSize(ChunkStream& message) {
    const std::uint32_t size = message.Payload.ReadUInt32BE();
    DebugTrace("[RTMP] ChunkSize changed. (%d)", size);
    reader_.SetChunkSize(size);
}

void Client::OnBytesRead(ChunkStream& message) {
    DebugTrace("[RTMP] << BytesRead size(%d)", BytesRead::Decode(message.Payload).SequenceNumber);
}

void Client::OnPing(ChunkStream& message) {
    const Ping ping = Ping::Decode(message.Payload);
    DebugTrace("[RTMP] << PING type(%d) time(%d)", ping.EventType, ping.Value);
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
    peerBandwidth_ = packet.Bandwidth;
    peerBandwidthLimitType_ = packet.LimitType;
    DebugTrace("[RTMP] << %s", packet.ToString());
}

void Client::Send(const AMFPacket& packet, std::int32_t chunkStreamId) {
    auto copy = std::make_shared<AMFPacket>(packet);
    copy->ChunkStreamId = chunkStreamId;
    Enqueue(std::move(copy));
}

void Client::SendControl(std::shared_ptr<PacketBase> packet) {
    packet->ChunkStreamId = 2;
    Enqueue(std::move(packet));
}

void Client::Enqueue(std::shared_ptr<PacketBase> packet) {
    const bool idle = sendQueue_.empty();
    sendQueue_.push_back(std::move(packet));
    if (idle) WriteNextPacket();
}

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
    if (silenced_) return;
    if (error) throw boost::system::system_error(error);
    sendQueue_.pop_front();
    if (!sendQueue_.empty()) WriteNextPacket();
}

}  // namespace rtmp
