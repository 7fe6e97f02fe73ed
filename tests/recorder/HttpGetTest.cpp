/*
 * Runs nico::HttpGet against a scripted loopback server and checks the request it sends, how it
 * assembles the body, and which answers it rejects. HttpPeer supplies the server and routes the
 * test host to it, while Get performs one request on a context of its own and gathers the result.
 * Success arrives through the handler, whereas failures leave io.run() as exceptions, so an
 * Outcome tells the two apart.
 */
#include <gtest/gtest.h>

#include <boost/system/system_error.hpp>

#include "platform/http/AnswerLimit.h"
#include "recorder/nico/HttpGet.h"
#include "tests/recorder/CommentServer.h"
#include "tests/support/HostOverrideScope.h"

namespace {

using boost::asio::awaitable;

// A bare HTTP server that reads one request and sends `pieces` with a pause between them.
struct HttpPeer {
    // The script runs on the server's thread and writes through this pointer, so the peer has to
    // stay where it was built. The pieces are captured by value, because the parameter is gone
    // once the constructor returns.
    explicit HttpPeer(std::vector<std::string> pieces)
        : server([this, pieces](CommentConnection& connection) -> awaitable<void> {
              request = co_await connection.ReadUntil("\r\n\r\n");
              for (std::size_t i = 0; i < pieces.size(); ++i) {
                  // The gap gives the client time to read a piece on its own, so the answer really
                  // arrives in parts.
                  if (i > 0) co_await connection.Pause(std::chrono::milliseconds(30));
                  co_await connection.Send(pieces[i]);
              }
          }),
          routes({"api.example.test:80=127.0.0.1:" + server.Port()}) {}

    // Declared before the server, so it exists before the script can write it and is destroyed
    // only after the server's thread has been joined. The routes come last because they need the
    // server's port.
    std::string request;  // read on the server's thread; look at it after Finish
    CommentServer server;
    HostOverrideScope routes;
};

struct Outcome {
    bool handled = false;
    unsigned status = 0;
    std::string body;
    std::string error;  // the message of what was raised
};

Outcome Get(const std::string& url, const std::string& extraHeaders = "") {
    boost::asio::io_context io;
    nico::HttpGet get(io);
    Outcome outcome;
    // The handler refers to locals of this function, which works because run() returns before they
    // go out of scope.
    get.Get(url, extraHeaders, [&] {
        outcome.handled = true;
        outcome.status = get.StatusCode();
        outcome.body = get.Body();
    });
    try {
        io.run();
    } catch (const std::exception& e) {
        // Errors raised while the context runs pass through run() to here, leaving handled false
        // if the handler was not reached.
        outcome.error = e.what();
    }
    return outcome;
}

TEST(HttpGetTest, AsksPort80WhateverTheUrlSays) {
    HttpPeer peer({"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nwaybackkey=1"});
    // The route covers port 80 alone, so the request can reach the peer only if the client ignores
    // the 8080 in the address. The Host header expected below carries no port either.
    const Outcome outcome = Get("http://api.example.test:8080/api/getwaybackkey?thread=1", "Cookie: a=b;");
    ASSERT_TRUE(peer.server.Finish());
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(outcome.handled);
    EXPECT_EQ(outcome.status, 200u);
    EXPECT_EQ(outcome.body, "waybackkey=1");
    EXPECT_EQ(peer.request,
              "GET /api/getwaybackkey?thread=1 HTTP/1.0\r\nHost: api.example.test\r\nAccept: */*\r\nCookie: a=b;\r\n"
              "Connection: close\r\n\r\n");
}

TEST(HttpGetTest, ExtraHeadersEndInOneLineBreak) {
    // A missing line break is added and an existing one is not doubled. A bare "\n" does not count
    // as one, so "\r\n" still follows it.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"X-A: 1", "X-A: 1\r\n"},
        {"X-A: 1\r\n", "X-A: 1\r\n"},
        {"X-A: 1\r\nX-B: 2", "X-A: 1\r\nX-B: 2\r\n"},
        {"X-A: 1\n", "X-A: 1\n\r\n"},
    };
    for (const auto& [extra, sent] : cases) {
        HttpPeer peer({"HTTP/1.0 200 OK\r\n\r\n"});
        Get("http://api.example.test/k", extra);
        // Joins the server's thread, after which its copy of the request can be read without a
        // lock.
        ASSERT_TRUE(peer.server.Finish());
        EXPECT_EQ(peer.request,
                  "GET /k HTTP/1.0\r\nHost: api.example.test\r\nAccept: */*\r\n" + sent + "Connection: close\r\n\r\n")
            << extra;
    }
}

TEST(HttpGetTest, CollectsTheBodyHoweverItArrives) {
    struct Case {
        std::vector<std::string> pieces;
        std::string body;
    };
    // The body starts right after the first blank line, wherever the pieces are split. In the last
    // case the line break after that blank line belongs to the body and is kept, and the status
    // line does without a reason phrase.
    const Case cases[] = {
        {{"HTTP/1.0 200 OK\r\nA: 1\r\nB: 2\r\n\r\nbody with the headers"}, "body with the headers"},
        {{"HTTP/1.0 200 OK\r\n", "A: 1\r\n\r\nfirst ", "second", " third"}, "first second third"},
        {{"HTTP/1.1 200 OK\r\nA: 1\r\n\r\n"}, ""},
        {{"HTTP/1.0 200 OK\r\n\r\nno headers"}, "no headers"},
        {{"HTTP/1.0 200\r\nA: 1\r\n\r\n\r\nline\r\n"}, "\r\nline\r\n"},
    };
    for (const Case& c : cases) {
        HttpPeer peer(c.pieces);
        const Outcome outcome = Get("http://api.example.test/k");
        ASSERT_TRUE(peer.server.Finish());
        EXPECT_EQ(outcome.error, "") << c.pieces[0];
        EXPECT_TRUE(outcome.handled) << c.pieces[0];
        EXPECT_EQ(outcome.body, c.body) << c.pieces[0];
    }
}

TEST(HttpGetTest, OnlyA200WithAnHttpStatusLineIsAnAnswer) {
    // A redirect is an error like other statuses and is not followed. Without a leading HTTP
    // version and a numeric status the answer counts as invalid, even when it says 200.
    const std::pair<std::string, std::string> cases[] = {
        {"HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\n\r\n", "Response returned with status code 302"},
        {"HTTP/1.1 404 Not Found\r\n\r\nnothing", "Response returned with status code 404"},
        {"RTSP/1.0 200 OK\r\n\r\n", "Invalid response."},
        {"OK\r\n\r\n", "Invalid response."},
        {"HTTP/1.0 abc\r\n\r\n", "Invalid response."},
        {"\r\n\r\n", "Invalid response."},
    };
    for (const auto& [answer, error] : cases) {
        HttpPeer peer({answer});
        const Outcome outcome = Get("http://api.example.test/k");
        peer.server.Finish();
        EXPECT_EQ(outcome.error, error) << answer;
        EXPECT_FALSE(outcome.handled) << answer;
    }
}

TEST(HttpGetTest, AnAnswerPast64MiBIsRefused) {
    // The server sends until the client leaves.
    CommentServer server([](CommentConnection& connection) -> awaitable<void> {
        co_await connection.ReadUntil("\r\n\r\n");
        co_await connection.Send("HTTP/1.0 200 OK\r\n\r\n");
        // One MiB, sent up to 100 times, so the client passes its limit of 64 MiB well before the
        // loop would end.
        const std::string piece(1 << 20, 'x');
        // Caught here because an exception that leaves the script is reported by the server as a
        // test failure, and the client's departure is expected.
        try {
            for (int i = 0; i < 100; ++i) co_await connection.Send(piece);
        } catch (const boost::system::system_error&) {
            // The client left at the limit.
        }
    });
    HostOverrideScope routes({"api.example.test:80=127.0.0.1:" + server.Port()});
    const Outcome outcome = Get("http://api.example.test/k");
    server.Finish();
    EXPECT_EQ(outcome.error, platform::kAnswerTooLargeText);
    EXPECT_FALSE(outcome.handled);
}

TEST(HttpGetTest, ConnectionErrorsAreSystemErrors) {
    HostOverrideScope nowhere({});
    boost::asio::io_context io;
    nico::HttpGet get(io);
    bool handled = false;
    get.Get("http://api.example.test/k", "", [&] { handled = true; });
    // No peer is running for this host. The failure comes out of run() with its system error type,
    // and the handler is not called.
    EXPECT_THROW(io.run(), boost::system::system_error);
    EXPECT_FALSE(handled);
}

}  // namespace
