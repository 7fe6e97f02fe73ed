/*
 * Drives an RTMP connection as a chain of completion handlers: resolve, connect to one address
 * after another, handshake, then Connect for the commands. A failure is thrown out of its handler
 * unless another address or a restart can still help. Once dropped_ is set, completions of the
 * resolve, connect and handshake steps return without effect. Initialize must begin each
 * connection, because it clears the state left by the one before; a restart closes the old
 * connection, waits and calls it again.
 */
#include "recorder/rtmp/Client.h"

#include <algorithm>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>
#include <random>

#include "platform/time/Clock.h"
#include "platform/time/UnixTime.h"
#include "recorder/inet/HostResolver.h"
#include "recorder/inet/TextConversion.h"
#include "recorder/log/DebugTrace.h"

namespace rtmp {
namespace {

constexpr std::size_t kReadBufferSize = 131072;
constexpr std::size_t kHandshakeSize = 1536;
constexpr std::size_t kHandshakeRandomStart = 8;  // time and zero fields come first

void Raise(const boost::system::error_code& error) { throw boost::system::system_error(error); }

std::wstring AddressText(const boost::asio::ip::tcp::endpoint& address) {
    return rectext::ToWide(address.address().to_string());
}

}  // namespace

Client::Client(boost::asio::io_context& io)
    : socket_(io),
      resolver_(io),
      restartTimer_(io),
      connectTimer_(io),
      silenceTimer_(io),
      readTick_(io),
      readBuffer_(kReadBufferSize) {}

Client::~Client() = default;

// Only a weak reference is kept, so the caller has to keep the logger alive.
void Client::SetLogger(const std::shared_ptr<ILogger>& logger) { logger_ = logger; }

bool Client::Initialize() {
    // Chunk size, remembered header fields and the byte count belong to one connection. Left over,
    // they would make the first short headers refer to messages the new server has never seen.
    reader_.Reset();
    writer_.Streams.clear();
    received_ = AckCounter();
    unparsed_ = 0;
    dropped_ = false;
    StopReading();  // a read of the last connection must not start on the next

    if (!FetchStreamInfo()) {
        DoShutdown();
        DebugTrace("Client::Initialize failed.");
        return false;
    }
    std::string host;
    std::string port;
    GetServerAddress(host, port);
    DebugTrace("resolve: %s:%s", host, port);
    WriteLog(logger_, L"録画を開始します。");
    WriteLog(logger_, L"サーバー: %ls:%ls", rectext::ToWide(host), rectext::ToWide(port));
    AsyncResolveHost(resolver_, host, port,
                     [this](const boost::system::error_code& error, std::vector<boost::asio::ip::tcp::endpoint> found) {
                         OnResolve(error, std::move(found));
                     });
    return true;
}

void Client::OnResolve(const boost::system::error_code& error, std::vector<boost::asio::ip::tcp::endpoint> addresses) {
    DebugTrace("[RTMP] OnResolve");
    if (dropped_) return;
    // An empty list without an error code has to fail too, since ConnectTo reads the element at
    // its index unchecked.
    if (addresses.empty()) Raise(error ? error : boost::asio::error::host_not_found);
    ConnectTo(std::make_shared<std::vector<boost::asio::ip::tcp::endpoint>>(std::move(addresses)), 0);
}

void Client::ConnectTo(const Addresses& addresses, std::size_t index) {
    WriteLog(logger_, L"IPアドレス: %ls", AddressText((*addresses)[index]));
    WriteLog(logger_, L"接続中...");
    CloseSocket();  // a socket that failed to connect cannot try again
    connectTimedOut_ = false;
    socket_.async_connect((*addresses)[index], [this, addresses, index](const boost::system::error_code& error) {
        OnConnect(error, addresses, index);
    });
    connectTimer_.expires_after(connectTimeout_);
    // The attempt number is captured because cancelling a timer cannot recall a completion already
    // queued. A late expiry for address 0 then finds a higher connectAttempt_ and does not close
    // the socket that is connecting to address 1.
    connectTimer_.async_wait(
        [this, attempt = connectAttempt_](const boost::system::error_code& error) { OnConnectTimer(error, attempt); });
}

// A connect the timer ended counts as failed, also when its success was already on its way.
void Client::OnConnect(boost::system::error_code error, const Addresses& addresses, std::size_t index) {
    DebugTrace("[RTMP] OnConnect");
    // Counted before any return, so that the timer of this attempt is outdated whatever the
    // outcome.
    ++connectAttempt_;
    connectTimer_.cancel();
    if (dropped_) return;
    if (connectTimedOut_) error = boost::asio::error::timed_out;
    if (error) {
        // Only the last address raises its error: of two addresses, a failure at index 0 moves on
        // to index 1, and a failure there ends the session.
        if (index + 1 >= addresses->size()) Raise(error);
        WriteLog(logger_, L"接続失敗。別のIPアドレスに接続します。");
        ConnectTo(addresses, index + 1);
        return;
    }
    closing_ = false;
    boost::system::error_code ignored;
    socket_.non_blocking(true, ignored);  // reads take what is there
    WriteLog(logger_, L"接続成功。");
    WriteLog(logger_, L"認証開始...");
    // Watching starts before the handshake, so a server that accepts the connection but never
    // answers is noticed as well.
    WatchSilence();
    Handshake();
}

// Closing the socket ends the connect, whose completion then tries the next address.
void Client::OnConnectTimer(const boost::system::error_code& error, unsigned attempt) {
    if (error || attempt != connectAttempt_) return;
    DebugTrace("[RTMP] Connect timed out.");
    connectTimedOut_ = true;
    CloseSocket();
}

void Client::Handshake() {
    DebugTrace("[RTMP] Handshake.");
    std::mt19937 generator(static_cast<std::uint32_t>(platform::UnixTimeNow()));
    std::uniform_int_distribution<int> byte(0, 255);
    // One version byte, C0, is followed by the 1536 bytes of C1, and both leave in a single write.
    const auto c0c1 = std::make_shared<std::vector<std::uint8_t>>(1 + kHandshakeSize);
    auto& bytes = *c0c1;
    bytes[0] = 3;
    const std::uint32_t tick = platform::GetClock().TickCount();
    // The time is stored big-endian in bytes 1 to 4; bytes 5 to 8 stay zero from the vector's
    // construction.
    for (int i = 0; i < 4; ++i) bytes[1 + i] = static_cast<std::uint8_t>(tick >> (24 - 8 * i));
    for (std::size_t i = 1 + kHandshakeRandomStart; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(byte(generator));
    }
    // The handler's copy of the pointer keeps the buffer alive during the write, and the same
    // bytes are later compared with the server's echo.
    boost::asio::async_write(
        socket_, boost::asio::buffer(bytes),
        [this, c0c1](const boost::system::error_code& error, std::size_t) { OnHandshake(error, c0c1); });
}

void Client::OnHandshake(const boost::system::error_code& error, const Bytes& sent) {
    DebugTrace("[RTMP] OnHandshake.");
    if (dropped_) return;
    if (error) Raise(error);
    // S0, S1 and S2 are read together, 1 + 2 * 1536 = 3073 bytes, so the next handler runs only
    // when all of them are there or the read has failed.
    const auto received = std::make_shared<std::vector<std::uint8_t>>(1 + 2 * kHandshakeSize);
    boost::asio::async_read(socket_, boost::asio::buffer(*received),
                            [this, sent, received](const boost::system::error_code& readError, std::size_t) {
                                OnHandshake1(readError, sent, received);
                            });
}

void Client::OnHandshake1(const boost::system::error_code& error, const Bytes& sent, const Bytes& received) {
    DebugTrace("[RTMP] OnHandshake1.");
    if (dropped_) return;
    if (error) Raise(error);
    lastActivity_ = std::chrono::steady_clock::now();

    // S1 starts after the version byte S0 and is sent back unchanged as C2.
    const auto s1 = received->begin() + 1;
    const auto c2 = std::make_shared<std::vector<std::uint8_t>>(s1, s1 + kHandshakeSize);
    boost::asio::async_write(
        socket_, boost::asio::buffer(*c2),
        [this, c2](const boost::system::error_code& writeError, std::size_t) { ThrowIfError(writeError); });

    // S2 must echo the random part of C1; its time fields are not checked.
    const auto s2Random = s1 + kHandshakeSize + kHandshakeRandomStart;
    // The comparison covers 1536 - 8 = 1528 bytes; on the sent side the version byte has to be
    // skipped as well, so it starts at index 9.
    if (!std::equal(s2Random, received->end(), sent->begin() + 1 + kHandshakeRandomStart)) {
        WriteLog(logger_, L"認証失敗。");
        throw std::runtime_error("RTMP handshake failed.");
    }
    WriteLog(logger_, L"認証完了。");
    Connect();
}

void Client::ThrowIfError(const boost::system::error_code& error) {
    DebugTrace("[RTMP] ThrowIfError error:%s", error.message());
    if (dropped_) return;
    if (error) Raise(error);
}

// Unlike CloseConnection, this runs DoShutdown while the socket is still open and leaves closing_
// as it is.
void Client::ConnectionClosed() {
    DebugTrace("[RTMP] Connection closed.");
    WriteLog(logger_, L"接続が切断されました。");
    StopWatchingSilence();
    StopReading();
    FlushOutput();
    DoShutdown();
    CloseSocket();
}

void Client::ClosedByServer(const wchar_t* message) {
    WriteLog(logger_, L"%ls", message);
    CloseConnection();
}

void Client::EndConnection() {
    // Closing the socket completes its pending operations with an error; with this flag set, the
    // connect and handshake handlers drop that error instead of raising it.
    dropped_ = true;
    CloseConnection();
}

void Client::CloseConnection() {
    StopWatchingSilence();
    StopReading();
    FlushOutput();
    CloseSocket();
    DoShutdown();
    closing_ = true;
}

void Client::OnReadError(const boost::system::error_code& error) {
    // The limiter is asked only when the subclass allows a restart, so other sessions do not draw
    // on it. A refusal by either one raises the read error and ends the session.
    if (!RestartOnSocketError() || !retryLimiter_.Allow()) Raise(error);
    WriteLog(logger_, "Socket ERROR: %s", error.message());
    ScheduleRestart();
}

void Client::ScheduleRestart() {
    DebugTrace("[RTMP] Wait 10sec to Restart.");
    WriteLog(logger_, L"10秒後に再接続します...");
    // The old connection is closed before the wait, so the file already has the collected data and
    // nothing is read in the meantime.
    CloseConnection();
    restartTimer_.expires_after(restartWait_);
    restartTimer_.async_wait([this](const boost::system::error_code&) { Initialize(); });
}

// The silence is checked against the time of the last byte when the timer runs out, so reading
// costs no timer operation.
void Client::WatchSilence() {
    watchingSilence_ = true;
    // No byte has arrived on this connection yet; without a fresh start time the limit would be
    // measured from the previous connection.
    lastActivity_ = std::chrono::steady_clock::now();
    ArmSilenceTimer();
}

void Client::ArmSilenceTimer() {
    // The deadline counts from the last byte, not from now. With a 30 s limit and the last byte at
    // 12 s, the timer set at 0 s fires at 30 s, finds 18 s of silence and is set again for 42 s.
    silenceTimer_.expires_at(lastActivity_ + silenceLimit_);
    silenceTimer_.async_wait([this](const boost::system::error_code& error) { OnSilenceTimer(error); });
}

void Client::OnSilenceTimer(const boost::system::error_code& error) {
    // The flag catches an expiry that was already queued when StopWatchingSilence cancelled the
    // timer.
    if (error || !watchingSilence_) return;
    if (std::chrono::steady_clock::now() < lastActivity_ + silenceLimit_) {
        ArmSilenceTimer();
        return;
    }
    DebugTrace("[RTMP] Nothing received for %I64d ms.", static_cast<std::int64_t>(silenceLimit_.count()));
    dropped_ = true;
    ConnectionClosed();
}

void Client::StopWatchingSilence() {
    watchingSilence_ = false;
    silenceTimer_.cancel();
}

void Client::CloseSocket() {
    boost::system::error_code ignored;
    // The overload with an error code does not throw, which matters because this also runs when
    // the socket is not open.
    socket_.close(ignored);
}

void Client::RegisterSecret(const std::string& value) { secrets_.Add(value); }

// A secret that begins within what a trace keeps ends within a secret's length after it, so it is
// masked whole before any line is cut.
std::string Client::DumpPacket(const AMFPacket& packet) const {
    return secrets_.Mask(packet.Dump(kDebugTraceBufferBytes + secrets_.Longest()));
}

void Client::OnPlayStatus(const std::string& name, const flash::AMFValue& value) {
    // Other names and codes are ignored. An override that does not call this version has to detect
    // the end of the stream itself.
    if (name == "onPlayStatus" && flash::SafeString(value["code"]) == "NetStream.Play.Complete") {
        ClosedByServer(L"ストリーミングが終了しました。");
    }
}

void Client::OnCommand(const std::string&, const AMFPacket&) {}

void Client::DoShutdown() {}

// With this default, OnReadError raises the first error it is given.
bool Client::RestartOnSocketError() { return false; }

}  // namespace rtmp
