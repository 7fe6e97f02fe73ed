#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One HTTP or HTTPS request over libcurl, as every client of the programs makes it: the user's
// shared cookie store (platform/http/CookieStore.h), the cookies of each host loaded as the
// request reaches it and the store updated after, the
// host-override table (platform/net/HostOverrides.h) applied to every connection, the proxy of
// the standard environment variables (unless the request refuses one), certificates checked
// against the system's authorities, HTTP/1.1. A connection that cannot be made in 30 s, a transfer
// that moves less than one byte a second for 60 s, or a request that outlives its own time limit,
// ends with an error.
//
// Redirects are followed here, not by the engine, so that the rules hold for every hop: HEAD and
// GET stay what they are; a POST answered by 301, 302 or 303 goes on as a GET without its body,
// one answered by 307 or 308 is sent again; a POST over HTTPS is never sent on over plain HTTP
// (a 307 or 308 to HTTP is refused, a 301, 302 or 303 to HTTP is not followed and ends the
// request as its answer); only http and https targets are followed; at most 20 hops.
namespace platform {

enum class HttpMethod { Head, Get, Post };

struct HttpRequestOptions {
    HttpMethod method = HttpMethod::Get;
    std::string url;  // absolute http or https URL, sent as RequestUrl (UrlReference.h) makes it
    std::string userAgent;
    std::string referer;               // empty: none sent; sent as RequestUrl makes it
    std::vector<std::string> headers;  // "Name: value", in place of the engine's own of that name
    std::string body;                  // sent with a POST
    std::string contentType;           // of the body, sent with a POST
    bool followRedirects = true;
    long bufferSize = 0x20000;  // the most bytes handed to the receiver at once
    bool noProxy = false;       // straight to the server, whatever proxy the environment names
    long totalTimeoutMs = 0;    // the whole request, redirects included, ends after it; 0: no limit
};

// The status line and headers of one response.
class HttpResponseHead {
public:
    // 0 until a status line arrived.
    int Status() const { return status_; }
    // The value of the first header of that name (ASCII case-insensitive), without surrounding
    // white space; nullopt when there is none.
    std::optional<std::string> Header(std::string_view name) const;
    // The address that gave this answer.
    const std::string& Url() const { return url_; }

private:
    friend class HttpTransfer;
    friend struct HttpExchange;
    void Start(std::string url);
    void AddLine(std::string_view line);

    int status_ = 0;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string url_;
};

// Where the answer of a request goes. Both calls may throw: the transfer is then aborted, and the
// exception passes out of Perform once the connection is closed and the cookies are stored.
class HttpReceiver {
public:
    virtual ~HttpReceiver() = default;
    // The answer that ends the request has arrived with its status and headers; its body follows.
    virtual void OnResponse(const HttpResponseHead& head) = 0;
    virtual void OnBody(const char* data, std::size_t size) = 0;
};

enum class HttpOutcome {
    Completed,   // the whole answer arrived
    Cancelled,   // the cancel flag was seen
    NoResponse,  // no answer came: a bad address, a name that does not resolve, no connection, a
                 // refused certificate, a peer that said nothing
    Failed,      // the answer was cut off, or its redirect was refused
};

struct HttpResult {
    HttpOutcome outcome = HttpOutcome::Completed;
    int error = 0;          // libcurl's error number; 0 when the request completed
    std::string errorText;  // empty when the request completed
    bool timedOut = false;  // a time limit ended it (the request's own, the connection's or the speed's)
};

class HttpTransfer {
public:
    HttpTransfer();
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Runs one request to its end. `cancel` (may be null) is read before each piece of the answer
    // is handed on and at least once a second while the transfer waits, so a stalled peer cannot
    // hold a cancel. Raises only what the receiver raised.
    HttpResult Perform(const HttpRequestOptions& options, HttpReceiver& receiver, const std::atomic<bool>* cancel);

    // The last response that began to arrive (of the last hop); status 0 before any.
    const HttpResponseHead& Head() const { return head_; }

private:
    HttpResponseHead head_;
};

// Trusts the certificate authority in `pem` (and no other) for every HTTPS request made after
// the call in this process. For tests against a throwaway authority; the programs never call it.
void TrustCertificateAuthorityForTesting(const std::string& pem);

}  // namespace platform
