#pragma once

// Boost 1.74's coroutine support uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A plain-text TCP server for the recorder's side connections: niconico's comment server, whose
// messages end in a NUL byte, and a bare HTTP server. Each accepted connection runs a script, a
// coroutine, on the server's own thread and I/O context, on 127.0.0.1 and a port the system chose.
// Every NUL-ended request a client sends is logged.

class CommentServer;

class CommentConnection {
public:
    template <class T>
    using Awaitable = boost::asio::awaitable<T>;

    CommentConnection(boost::asio::ip::tcp::socket socket, CommentServer& server);

    // The next NUL-ended request, without its NUL; logged by the server.
    Awaitable<std::string> ReadRequest();
    // Everything up to and including `end`.
    Awaitable<std::string> ReadUntil(std::string end);
    Awaitable<void> Send(std::string bytes);  // by value: a coroutine must not hold a reference
    Awaitable<void> Pause(std::chrono::milliseconds time);
    // Stays silent until the client closes the connection; false when it does not within `limit`.
    Awaitable<bool> WaitForClose(std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    boost::asio::ip::tcp::socket socket_;
    CommentServer& server_;
    std::string buffered_;  // read but not taken yet
};

class CommentServer {
public:
    using Script = std::function<boost::asio::awaitable<void>(CommentConnection&)>;

    // Serves `connections` connections one after another, each with `script`; afterwards
    // connections are refused.
    explicit CommentServer(Script script, int connections = 1);
    ~CommentServer();
    CommentServer(const CommentServer&) = delete;
    CommentServer& operator=(const CommentServer&) = delete;

    std::string Port() const { return port_; }
    // Every request so far, in order.
    std::vector<std::string> Requests() const;
    // Connections accepted so far.
    int Accepted() const;
    // Waits until every connection's script has ended; false when that takes longer than `limit`.
    bool Finish(std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    friend class CommentConnection;
    boost::asio::awaitable<void> Serve(int connections);
    void Log(const std::string& request);
    void Stop();

    Script script_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::string port_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    int accepted_ = 0;
    std::promise<void> done_;
    std::future<void> finished_;
    std::thread thread_;
};
