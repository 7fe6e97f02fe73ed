#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recorder/inet/RetryLimiter.h"
#include "recorder/log/Logger.h"
#include "recorder/nico/CommentFile.h"
#include "recorder/nico/HttpGet.h"
#include "recorder/nico/PlayerStatus.h"

namespace nico {

// Receives the comments of a niconico live broadcast from its comment server, on the recording
// session's I/O context beside the RTMP connection, and writes each chat element into the comment
// file (CommentFile). A comment that is a slash command goes to the command handler.
//
// A live broadcast asks for the last 1000 comments and then gets every new one. A time-shift
// broadcast asks block by block, each request with a key from the live API (the request carries the
// user's "user_session" cookie): a block ends with the chat the thread element announced in
// last_res, or at once without it; the next block is asked for a minute later, a minute further on.
//
// A failed read reconnects after 5 s unless four failed within 60 s. Everything else that fails
// is raised from the context's handlers and so ends the recording session.
class CommentClient {
public:
    // text, date, premium: the date and premium digits, empty when the chat has none.
    using CommandHandler =
        std::function<void(const std::string& text, const std::string& date, const std::string& premium)>;

    // Starts once the context runs. `commentFilePath` is created at the first connection.
    CommentClient(const PlayerStatus& status, boost::asio::io_context& io, const std::string& commentFilePath);
    ~CommentClient();
    CommentClient(const CommentClient&) = delete;
    CommentClient& operator=(const CommentClient&) = delete;

    void SetLogger(const std::shared_ptr<ILogger>& logger);
    void SetCommandHandler(CommandHandler handler);
    // Stops everything for good; the file keeps what it has.
    void Shutdown();

    // The waits: for an answer of a time-shift block (15 s), before the next block (60 s), and
    // before a reconnection (5 s).
    void SetReceiveTimeout(std::chrono::milliseconds timeout) { receiveTimeout_ = timeout; }
    void SetLogWait(std::chrono::milliseconds wait) { logWait_ = wait; }
    void SetRetryWait(std::chrono::milliseconds wait) { retryWait_ = wait; }

private:
    using Addresses = std::vector<boost::asio::ip::tcp::endpoint>;

    void Start();
    void Connect();
    void OnResolve(const boost::system::error_code& error, Addresses addresses);
    void OnConnect(const boost::system::error_code& error);
    void OnConnected();
    void GetWaybackKey();
    void OnWaybackKey();
    std::string MakeThreadRequest(std::int32_t start) const;
    void SendRequest(const std::string& request);
    void WriteFront();
    void OnWrite(const boost::system::error_code& error);
    void StartRead();
    void OnRead(const boost::system::error_code& error);
    void OnReceive(const std::string& message, bool& done);
    void ArmTimeout();
    void OnTimeout(const boost::system::error_code& error);
    void GetNextLog(const boost::system::error_code& error);
    void Retry();
    void OnRetryTimer(const boost::system::error_code& error);
    void Close();
    void CloseSocket();

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::socket socket_;
    boost::asio::ip::tcp::resolver resolver_;
    boost::asio::steady_timer timeoutTimer_;
    boost::asio::steady_timer logTimer_;
    boost::asio::steady_timer retryTimer_;
    boost::asio::streambuf receiveBuffer_;
    CommentFile commentFile_;
    HttpGet http_;
    bool shuttingDown_ = false;
    bool isArchive_;
    PlayerStatus playerStatus_;
    RetryLimiter limiter_;
    CommandHandler commandHandler_;
    std::weak_ptr<ILogger> logger_;
    std::int64_t when_ = 0;
    std::int32_t lastRes_ = -1000;
    bool firstConnect_ = true;
    std::string commentFilePath_;
    std::string waybackKey_;
    std::string pendingText_;
    std::deque<std::string> sendQueue_;  // the front one is being written
    std::string cookieText_;             // "user_session=…", never logged

    std::chrono::milliseconds receiveTimeout_{15000};
    std::chrono::milliseconds logWait_{60000};
    std::chrono::milliseconds retryWait_{5000};
};

}  // namespace nico
