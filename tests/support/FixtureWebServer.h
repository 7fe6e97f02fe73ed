#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The web the tests see: an HTTP and an HTTPS server on 127.0.0.1 (ports the system picks), in
// the test process, answering by the Host header and the path, with a log of every request.
//
//     FreshCookieStore cookies;                      // no cookies of an earlier test
//     FixtureWebServer web;                          // serves tests/fixtures/web/<host>/<path>
//     HostOverrideScope routes(web.Routes());        // every host name goes to it (port 80 to the
//                                                    // HTTP server, 443 to the HTTPS one)
//     web.Script("www.example.test", "/login",       // or answers as a test says
//                FixtureAnswer::Redirect(302, "/home").With("Set-Cookie", "sid=1; Path=/"));
//     ... run the code under test ...
//     EXPECT_EQ(web.Requests().at(0).Header("Referer"), "...");
//
// A path ending in "/" serves its "index.html"; a missing file gets 404 with the body
// "Not Found". The HTTP server also serves as a proxy for plain HTTP: a request in absolute form
// ("GET http://host/path HTTP/1.1", as the embedded browser sends it with
// --proxy-server=http://127.0.0.1:<HttpPort()>) is answered by the host and path it names, as one
// sent to the host itself. CONNECT, which a proxy needs for HTTPS, is not answered. HTTPS uses the throwaway authority of TestCertificateAuthority, which the server
// makes the process trust (platform::TrustCertificateAuthorityForTesting); its certificate names
// every folder of tests/fixtures/web and *.example.test. No request ever leaves the machine:
// route every host (the default Routes()) or make it unresolvable.

// A request as the server received it.
struct FixtureRequest {
    std::string scheme;  // "http" or "https"
    std::string method;
    std::string host;    // the Host header without its port (without one, the target's host)
    std::string target;  // the request line's target, as sent (in absolute form to a proxy)
    std::string path;    // decoded, without the query, scheme and authority
    std::string query;   // without the "?"
    // Values as the server library hands them on: percent-decoded, except Location.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // as sent
    // The bytes of the answer's body handed to the connection so far: a slow answer's count
    // grows as its chunks go out, and stops short of the body when the client left early.
    std::size_t sent = 0;

    bool HasHeader(std::string_view name) const;
    // The first value of the header (name without regard to case); "" when absent.
    std::string Header(std::string_view name) const;
};

// How long a test waits for work whose only waits are this server's answers that are not slow:
// sent at once from memory over loopback, the largest as large as an answer read into memory may
// be (64 MiB), a busy machine sends them within seconds.
inline constexpr std::chrono::milliseconds kFixtureAnswersLimit{20000};

// An answer a test scripts.
struct FixtureAnswer {
    int status = 200;
    std::string contentType = "text/html";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // False: the body goes chunked, without a Content-Length.
    bool contentLength = true;
    // Slow answers: `chunk` bytes every `interval` (0: the body at once). An endless answer
    // repeats its body until the client leaves; every slow answer ends after `limit`.
    std::size_t chunk = 0;
    std::chrono::milliseconds interval{0};
    bool endless = false;
    std::chrono::milliseconds limit{10000};

    static FixtureAnswer Text(std::string body, int status = 200, std::string contentType = "text/html");
    static FixtureAnswer Redirect(int status, std::string location);
    // A copy with one more header.
    FixtureAnswer With(std::string name, std::string value) const;
};

class FixtureWebServer {
public:
    using Handler = std::function<FixtureAnswer(const FixtureRequest&)>;

    // Serves the folders of `root` (one per host name).
    explicit FixtureWebServer(std::string root = DefaultRoot());
    // Stops both servers; slow answers still running end at once.
    ~FixtureWebServer();
    FixtureWebServer(const FixtureWebServer&) = delete;
    FixtureWebServer& operator=(const FixtureWebServer&) = delete;

    static std::string DefaultRoot();

    int HttpPort() const;
    int HttpsPort() const;
    // Host-override entries that send `host` ("*": every host) to this server: "host:80=" the
    // HTTP server, "host:443=" the HTTPS one.
    std::vector<std::string> Routes(const std::string& host = "*") const;

    // From now on requests of any method for `path` on `host` ("*": any host) get `answer`, or
    // what `handler` makes of the request, in place of the files. Runs on the server's threads.
    void Script(const std::string& host, const std::string& path, FixtureAnswer answer);
    void Script(const std::string& host, const std::string& path, Handler handler);

    // Forgets the scripts and the requests so far: one server can serve a whole test program
    // (the embedded browser reads its proxy once per process), each test starting afresh.
    void Reset();

    // Every request so far, in the order they arrived.
    std::vector<FixtureRequest> Requests() const;
    // The requests for `path` among them.
    std::vector<FixtureRequest> Requests(const std::string& path) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
