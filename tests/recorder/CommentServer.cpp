/*
 * Runs a scripted TCP peer on a background thread and serves a fixed number of loopback
 * connections one after another. The constructor binds the port and queues the accept loop before
 * it starts the thread, so the port is known as soon as the object exists. Scripts run on that
 * thread, while the request list and the accept count are shared with the test thread under a
 * mutex. Finish waits for the loop's promise, then stops the context and joins the thread.
 */
#include "tests/recorder/CommentServer.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "tests/recorder/ScriptedPeer.h"

namespace asio = boost::asio;
using asio::ip::tcp;

CommentConnection::CommentConnection(tcp::socket socket, CommentServer& server)
    : socket_(std::move(socket)), server_(server) {
    socket_.set_option(tcp::no_delay(true));
}

CommentConnection::Awaitable<std::string> CommentConnection::ReadUntil(std::string end) {
    char chunk[4096];
    std::size_t found;
    // A read may bring half a text or several. After "a\0b\0" arrives, the first call takes "a\0"
    // and the next finds "b\0" in the buffer without reading. A client that closes too early makes
    // the read throw, which ends the script.
    while ((found = buffered_.find(end)) == std::string::npos) {
        const std::size_t n = co_await socket_.async_read_some(asio::buffer(chunk), asio::use_awaitable);
        buffered_.append(chunk, n);
    }
    std::string text = buffered_.substr(0, found + end.size());
    buffered_.erase(0, found + end.size());
    co_return text;
}

CommentConnection::Awaitable<std::string> CommentConnection::ReadRequest() {
    std::string request = co_await ReadUntil(std::string(1, '\0'));
    request.pop_back();
    server_.Log(request);
    co_return request;
}

CommentConnection::Awaitable<void> CommentConnection::Send(std::string bytes) {
    co_await asio::async_write(socket_, asio::buffer(bytes), asio::use_awaitable);
}

CommentConnection::Awaitable<void> CommentConnection::Pause(std::chrono::milliseconds time) { return PauseFor(time); }

CommentConnection::Awaitable<bool> CommentConnection::WaitForClose(std::chrono::milliseconds limit) {
    return ReadUntilClosed(socket_, limit, [this]() -> Awaitable<void> {
        char chunk[4096];
        co_await socket_.async_read_some(asio::buffer(chunk), asio::use_awaitable);
    });
}

CommentServer::CommentServer(Script script, int connections)
    : script_(std::move(script)), acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    port_ = std::to_string(acceptor_.local_endpoint().port());
    finished_ = done_.get_future();
    // Queued before run(), which would return at once if the context had no work.
    asio::co_spawn(io_, Serve(connections), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
}

CommentServer::~CommentServer() { Stop(); }

std::vector<std::string> CommentServer::Requests() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

int CommentServer::Accepted() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
}

bool CommentServer::Finish(std::chrono::milliseconds limit) {
    const bool finished = finished_.wait_for(limit) == std::future_status::ready;
    Stop();
    return finished;
}

asio::awaitable<void> CommentServer::Serve(int connections) {
    for (int i = 0; i < connections; ++i) {
        try {
            CommentConnection connection(co_await acceptor_.async_accept(asio::use_awaitable), *this);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                ++accepted_;
            }
            co_await script_(connection);
        } catch (const std::exception& e) {
            // A failing script fails the test, but the loop goes on, so the promise is still
            // fulfilled and Finish need not wait out its limit.
            ADD_FAILURE() << "comment server, connection " << i + 1 << ": " << e.what();
        }
    }
    // Closed before the promise is set, so once Finish returns true the port refuses clients.
    acceptor_.close();
    done_.set_value();
}

void CommentServer::Log(const std::string& request) {
    const std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
}

void CommentServer::Stop() {
    // Finish and the destructor both come here; the second call finds the thread already joined.
    if (!thread_.joinable()) return;
    asio::post(io_, [this] { io_.stop(); });
    thread_.join();
}
