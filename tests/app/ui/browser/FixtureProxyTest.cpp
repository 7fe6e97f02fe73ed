/*
 * Checks the fixture web server in its role as an HTTP proxy, with raw requests written to its
 * loopback port so that the request line arrives exactly as spelled. ProxyGet builds a request
 * that names an absolute address, and Exchange sends it and collects the reply until the
 * connection closes. The server's own record of requests then shows how it split the address.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/FixtureWebServer.h"

namespace {

// Sends one request to the server's HTTP port as it is written and answers the reply.
std::string Exchange(const FixtureWebServer& web, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(web.HttpPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE, which
    // would end the test program. A failed connect or send leaves the reply empty, and the
    // caller's expectations report it.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        // The loop ends when the server closes the connection, which is why the requests here
        // carry "Connection: close"; on a connection kept open recv would go on waiting.
        for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, got);
    }
    close(fd);
    return reply;
}

std::string ProxyGet(const FixtureWebServer& web, const std::string& url, const std::string& host) {
    return Exchange(web, "GET " + url + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
}

// As the embedded browser asks its proxy: the request line names the whole address.
TEST(FixtureProxyTest, AnswersRequestsInAbsoluteForm) {
    FixtureWebServer web;
    const std::string file = ProxyGet(web, "http://www.example.test/a.html", "www.example.test");
    EXPECT_TRUE(file.starts_with("HTTP/1.1 200")) << file;
    EXPECT_NE(file.find("<title>Page A</title>"), std::string::npos);
    ASSERT_EQ(web.Requests().size(), 1u);
    const FixtureRequest request = web.Requests()[0];
    EXPECT_EQ(request.host, "www.example.test");
    EXPECT_EQ(request.path, "/a.html");
    // The target keeps the request line's address whole, while host and path are its parsed parts.
    EXPECT_EQ(request.target, "http://www.example.test/a.html");

    web.Script("script.example.test", "/page", FixtureAnswer::Text("scripted"));
    const std::string scripted = ProxyGet(web, "http://script.example.test/page?x=1", "script.example.test");
    EXPECT_TRUE(scripted.ends_with("scripted")) << scripted;
    // The query is split off the path, so "/page?x=1" is answered by the script for "/page" and
    // recorded under it.
    EXPECT_EQ(web.Requests("/page").at(0).query, "x=1");
    // No Host header: the address names the host.
    const std::string hostless =
        Exchange(web, "GET http://script.example.test:80/page HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(hostless.ends_with("scripted")) << hostless;
    EXPECT_TRUE(ProxyGet(web, "http://www.example.test", "www.example.test").find("index</body></html>") !=
                std::string::npos)
        << "an address without a path asks for \"/\"";

    // Reset drops the recorded requests and the scripts together.
    web.Reset();
    EXPECT_TRUE(web.Requests().empty());
    EXPECT_TRUE(ProxyGet(web, "http://script.example.test/page", "script.example.test").starts_with("HTTP/1.1 404"))
        << "the script is gone";
}

}  // namespace
