/*
 * Runs an HTTP and an HTTPS server on free local ports, each listening on a thread of its own and
 * both answering through one shared State. Serve turns a request into a FixtureRequest, logs it,
 * and answers with the script for its host and path or, without one, with a file below the root.
 * Send hands the answer over whole or in timed pieces. The mutex guards the scripts, the log and
 * the stop flag; scripts run outside it, so they may call back into the server.
 */
#include "tests/support/FixtureWebServer.h"

#include <httplib.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/console/StdOut.h"
#include "platform/http/HttpTransfer.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestCertificateAuthority.h"

namespace {

using Clock = std::chrono::steady_clock;

// Drops the port and lowers the case: "Example.com:8080" gives "example.com", and "[::1]:80" gives
// "[::1]" with its brackets. A name without a port stays whole, because substr takes npos as "to
// the end".
std::string HostOf(const std::string& hostHeader) {
    const auto end = hostHeader.starts_with('[') ? hostHeader.find(']') + 1 : hostHeader.rfind(':');
    return AnsiLowerCase(hostHeader.substr(0, end));
}

std::string ContentTypeOf(const std::string& path) {
    static const std::map<std::string, std::string> kTypes = {
        {".html", "text/html"},
        {".htm", "text/html"},
        {".xml", "text/xml"},
        {".json", "application/json"},
        {".txt", "text/plain"},
        {".js", "application/javascript"},
        {".css", "text/css"},
        {".flv", "video/x-flv"},
        {".mp4", "video/mp4"},
        {".jpg", "image/jpeg"},
        {".png", "image/png"},
        {".gif", "image/gif"},
        {".swf", "application/x-shockwave-flash"},
    };
    // The extension is looked up as written, dot included, so ".HTML" in capitals gets the general
    // type.
    const auto found = kTypes.find(std::filesystem::path(path).extension().string());
    return found == kTypes.end() ? "application/octet-stream" : found->second;
}

// An address in absolute form ("http://host:port/path", as sent to a proxy) split into its
// authority and its path ("/" for none); nullopt for a path.
std::optional<std::pair<std::string, std::string>> SplitAbsoluteForm(const std::string& address) {
    const auto scheme = address.find("://");
    if (scheme == std::string::npos || scheme == 0 || address.find('/') < scheme) return std::nullopt;
    const auto start = scheme + 3;
    const auto slash = address.find('/', start);
    return std::pair(address.substr(start, slash - start), slash == std::string::npos ? "/" : address.substr(slash));
}

FixtureAnswer FileAnswer(const std::string& root, const FixtureRequest& request) {
    const std::filesystem::path relative = std::filesystem::path(request.path).relative_path();
    // A path with a ".." part is answered as not found instead of being followed upwards.
    for (const auto& part : relative) {
        if (part == "..") return FixtureAnswer::Text("Not Found", 404, "text/plain");
    }
    std::string file = root + "/" + request.host + "/" + relative.string();
    if (request.path.ends_with('/')) file += "index.html";
    if (!std::filesystem::is_regular_file(file)) return FixtureAnswer::Text("Not Found", 404, "text/plain");
    return FixtureAnswer::Text(ReadTextFile(file), 200, ContentTypeOf(file));
}

}  // namespace

bool FixtureRequest::HasHeader(std::string_view name) const {
    for (const auto& header : headers) {
        if (SameText(header.first, name)) return true;
    }
    return false;
}

// The first header of that name wins. A missing header and an empty one both give an empty string;
// HasHeader tells them apart.
std::string FixtureRequest::Header(std::string_view name) const {
    for (const auto& header : headers) {
        if (SameText(header.first, name)) return header.second;
    }
    return {};
}

FixtureAnswer FixtureAnswer::Text(std::string body, int status, std::string contentType) {
    FixtureAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.contentType = std::move(contentType);
    return answer;
}

FixtureAnswer FixtureAnswer::Redirect(int status, std::string location) {
    return Text("", status).With("Location", std::move(location));
}

// Works on a copy, so calls can be chained and the original stays as it was. A name given twice is
// sent twice.
FixtureAnswer FixtureAnswer::With(std::string name, std::string value) const {
    FixtureAnswer answer = *this;
    answer.headers.emplace_back(std::move(name), std::move(value));
    return answer;
}

// What the server threads and request handlers work on. They hold references to it, so it has to
// outlive them; the destructor joins both threads before it goes.
struct FixtureWebServer::State {
    explicit State(std::string folder)
        : root(std::move(folder)),
          https(TestCertificateAuthority::Get().ServerCertificate(), TestCertificateAuthority::Get().ServerKey()) {}

    const std::string root;
    httplib::Server http;
    httplib::SSLServer https;
    int httpPort = -1;
    int httpsPort = -1;
    std::thread httpThread;
    std::thread httpsThread;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::map<std::pair<std::string, std::string>, Handler> scripts;
    std::vector<FixtureRequest> log;

    // Waits `interval`; false when the server stops or `deadline` has passed.
    bool Pause(std::chrono::milliseconds interval, Clock::time_point deadline) {
        std::unique_lock lock(mutex);
        // The condition keeps a chance wake-up from cutting the interval short, while a stopping
        // server ends it at once.
        wake.wait_for(lock, interval, [this] { return stopping; });
        return !stopping && Clock::now() < deadline;
    }

    Handler FindScript(const std::string& host, const std::string& path) {
        std::lock_guard lock(mutex);
        // A script for the exact host goes before one for "*". The handler is returned as a copy,
        // so it can run after the lock is released even if the scripts change meanwhile.
        for (const auto& key : {std::make_pair(host, path), std::make_pair(std::string("*"), path)}) {
            if (const auto found = scripts.find(key); found != scripts.end()) return found->second;
        }
        return nullptr;
    }

    void Serve(const char* scheme, const httplib::Request& in, httplib::Response& out) {
        FixtureRequest request;
        request.scheme = scheme;
        request.method = in.method;
        request.host = HostOf(in.get_header_value("Host"));
        request.target = in.target;
        request.path = in.path;
        // A request to a proxy names the whole address, which the server library hands on as the
        // path: the path is what follows its authority.
        if (const auto absolute = SplitAbsoluteForm(in.path)) {
            // The Host header goes first; the authority of the address only fills in for a missing
            // one.
            if (request.host.empty()) request.host = HostOf(absolute->first);
            request.path = absolute->second;
        }
        // Taken from the target as it was sent, so the query keeps its escapes; it is everything
        // after the first "?".
        if (const auto question = in.target.find('?'); question != std::string::npos) {
            request.query = in.target.substr(question + 1);
        }
        request.headers.assign(in.headers.begin(), in.headers.end());
        request.body = in.body;
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex);
            // The request is logged before it is answered, so a test can see it while the answer
            // is still under way. The index lets Send add the bytes sent to this entry later.
            index = log.size();
            log.push_back(request);
        }
        const Handler script = FindScript(request.host, request.path);
        Send(script ? script(request) : FileAnswer(root, request), out, index);
    }

    // Counts `size` more bytes of the body as handed to the connection for the request logged at
    // `index`.
    void AddSent(std::size_t index, std::size_t size) {
        std::lock_guard lock(mutex);
        log[index].sent += size;
    }

    void Send(FixtureAnswer answer, httplib::Response& out, std::size_t index) {
        out.status = answer.status;
        for (const auto& [name, value] : answer.headers) out.set_header(name, value);
        // There are three ways out: whole with a length, in pieces with a length, and chunked
        // without one. An endless answer has no length to announce, so it goes out chunked
        // whatever contentLength says.
        const bool slow = answer.chunk != 0 || answer.endless;
        if (!slow && answer.contentLength) {
            AddSent(index, answer.body.size());
            out.set_content(answer.body, answer.contentType);
            return;
        }
        // The time limit runs from here and is checked only in Pause, that is, between two pieces.
        const auto deadline = Clock::now() + answer.limit;
        // Without a piece size the whole body is one piece. With 10 bytes and pieces of 4, the
        // sizes are 4, 4 and 2.
        const std::size_t chunk = answer.chunk != 0 ? answer.chunk : answer.body.size();
        if (answer.contentLength && !answer.endless) {
            out.set_content_provider(
                answer.body.size(), answer.contentType,
                [this, answer, chunk, deadline, index](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // The first piece goes out without a wait. Returning false breaks the answer
                    // off short of its announced length, so the client sees a cut transfer.
                    if (offset != 0 && !Pause(answer.interval, deadline)) return false;
                    const std::size_t size = std::min(chunk, answer.body.size() - offset);
                    if (!sink.write(answer.body.data() + offset, size)) return false;
                    AddSent(index, size);
                    return true;
                });
            return;
        }
        out.set_chunked_content_provider(
            answer.contentType, [this, answer, chunk, deadline, index](std::size_t offset, httplib::DataSink& sink) {
                // Unlike the branch with a length, running out of time here ends the body in good
                // order, and the client sees a complete answer.
                if (offset != 0 && !Pause(answer.interval, deadline)) {
                    sink.done();
                    return true;
                }
                if (!answer.endless && offset >= answer.body.size()) {
                    sink.done();
                    return true;
                }
                // An endless answer starts its body over: with 10 bytes and pieces of 4, offset 8
                // sends the last 2 bytes and offset 10 begins at 0 again.
                const std::size_t start = answer.body.empty() ? 0 : offset % answer.body.size();
                const std::size_t size = std::min(chunk, answer.body.size() - start);
                // Only an empty body gets here with nothing to send; ending it keeps an endless
                // answer from spinning without output.
                if (size == 0) {
                    sink.done();
                    return true;
                }
                if (!sink.write(answer.body.data() + start, size)) return false;
                AddSent(index, size);
                return true;
            });
    }
};

std::string FixtureWebServer::DefaultRoot() { return FixturePath("web"); }

FixtureWebServer::FixtureWebServer(std::string root) : state_(std::make_unique<State>(std::move(root))) {
    // A client that leaves in the middle of a TLS answer must not end the test process.
    platform::IgnoreBrokenPipe();
    platform::TrustCertificateAuthorityForTesting(TestCertificateAuthority::Get().AuthorityPem());
    State& state = *state_;
    if (!state.https.is_valid()) throw std::runtime_error("fixture web server: no TLS context");
    const auto handler = [&state](const char* scheme) {
        return [&state, scheme](const httplib::Request& in, httplib::Response& out) { state.Serve(scheme, in, out); };
    };
    state.http.Get(".*", handler("http")).Post(".*", handler("http"));
    state.https.Get(".*", handler("https")).Post(".*", handler("https"));
    for (httplib::Server* server : {&state.http, static_cast<httplib::Server*>(&state.https)}) {
        // An idle connection is given up after a second, so it does not occupy a server thread for
        // longer.
        server->set_keep_alive_timeout(1);
    }
    // Binding before the threads start makes the ports known to the caller. A failure throws while
    // there is still no thread to join.
    state.httpPort = state.http.bind_to_any_port("127.0.0.1");
    state.httpsPort = state.https.bind_to_any_port("127.0.0.1");
    if (state.httpPort <= 0 || state.httpsPort <= 0) throw std::runtime_error("fixture web server: no port");
    state.httpThread = std::thread([&state] { state.http.listen_after_bind(); });
    state.httpsThread = std::thread([&state] { state.https.listen_after_bind(); });
    // Waits until both servers run, so that a test's first request and an early stop find them
    // listening.
    while (!state.http.is_running() || !state.https.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FixtureWebServer::~FixtureWebServer() {
    {
        // Set under the lock, so that a Pause between its check and its sleep cannot miss the
        // wake-up. Answers still in a pause then end soon, and the joins below need not wait out
        // their intervals.
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    state_->http.stop();
    state_->https.stop();
    state_->httpThread.join();
    state_->httpsThread.join();
}

int FixtureWebServer::HttpPort() const { return state_->httpPort; }

int FixtureWebServer::HttpsPort() const { return state_->httpsPort; }

std::vector<std::string> FixtureWebServer::Routes(const std::string& host) const {
    return {host + ":80=127.0.0.1:" + std::to_string(HttpPort()),
            host + ":443=127.0.0.1:" + std::to_string(HttpsPort())};
}

void FixtureWebServer::Script(const std::string& host, const std::string& path, FixtureAnswer answer) {
    Script(host, path, [answer](const FixtureRequest&) { return answer; });
}

void FixtureWebServer::Script(const std::string& host, const std::string& path, Handler handler) {
    std::lock_guard lock(state_->mutex);
    // The host is lowered to match what HostOf makes of a request, while the path must match
    // exactly. A second script for the same pair replaces the first.
    state_->scripts[{AnsiLowerCase(host), path}] = std::move(handler);
}

void FixtureWebServer::Reset() {
    std::lock_guard lock(state_->mutex);
    state_->scripts.clear();
    state_->log.clear();
}

std::vector<FixtureRequest> FixtureWebServer::Requests() const {
    std::lock_guard lock(state_->mutex);
    // A copy: requests that arrive later, and bytes sent later, do not show in it.
    return state_->log;
}

std::vector<FixtureRequest> FixtureWebServer::Requests(const std::string& path) const {
    std::vector<FixtureRequest> found;
    // Runs over a copy of the log that lives until the loop ends, so its entries can be moved out
    // without touching the log itself.
    for (FixtureRequest& request : Requests()) {
        if (request.path == path) found.push_back(std::move(request));
    }
    return found;
}
