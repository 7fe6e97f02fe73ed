/*
 * Runs a request as a series of single-hop transfers on one curl handle. Perform creates the
 * handle and an HttpExchange around it; Run sets the lasting options once, then prepares and
 * performs hop after hop. curl's callbacks feed header lines into the response head, and the blank
 * line that ends a header block decides: either the next address is noted and this body dropped,
 * or the answer goes to the receiver. The handle, its cookies and the head are shared by the hops,
 * and cookies are stored after the last one, before an exception of the receiver is passed on.
 */
#include "platform/http/HttpTransfer.h"

#include <curl/curl.h>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "platform/http/CurlLibrary.h"
#include "platform/http/RequestCookies.h"
#include "platform/http/UrlReference.h"
#include "platform/net/HostOverrides.h"
#include "platform/vcl/SysUtils.h"

namespace platform {
namespace {

// Counts redirects, not requests: Run tests it after a hop is done, so a 21st request may be sent,
// and only a redirect in its answer fails.
constexpr int kMaxRedirects = 20;
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kLowSpeedBytesPerSecond = 1;
constexpr long kLowSpeedSeconds = 60;
// The name an overridden connection is made to; it exists only in the transfer's own resolve
// table, so it never reaches a name server.
constexpr const char* kOverrideAlias = "host-override.invalid";

// Guards trustedAuthority, which one thread may replace while another sets up a request. While it
// is empty, curl keeps its default authorities.
std::mutex trustMutex;
std::string trustedAuthority;

// A handle or list exists only once the library was loaded.
struct CurlDeleter {
    void operator()(CURL* curl) const { Curl()->easy_cleanup(curl); }
};

struct ListDeleter {
    void operator()(curl_slist* list) const { Curl()->slist_free_all(list); }
};

using CurlList = std::unique_ptr<curl_slist, ListDeleter>;

// Appending to a list that is not empty returns the same head, so the old pointer is released
// before reset, which would otherwise free the list just extended. When curl returns null the old
// list is intact and still owned.
void Append(CurlList& list, const std::string& item) {
    curl_slist* longer = Curl()->slist_append(list.get(), item.c_str());
    if (!longer) throw std::bad_alloc();
    list.release();
    list.reset(longer);
}

std::vector<std::string> EngineCookies(const CurlLibrary& lib, CURL* curl) {
    curl_slist* cookies = nullptr;
    std::vector<std::string> lines;
    if (lib.easy_getinfo(curl, CURLINFO_COOKIELIST, &cookies) != CURLE_OK) return lines;
    for (curl_slist* item = cookies; item; item = item->next) lines.emplace_back(item->data);
    // curl builds this list for the caller, who must free it; the lines were copied above.
    lib.slist_free_all(cookies);
    return lines;
}

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The host (IPv6 in brackets) and port a URL connects to; false when curl cannot read it.
bool ConnectionOf(const CurlLibrary& lib, const std::string& url, std::string& host, long& port) {
    CURLU* parsed = lib.url();
    if (!parsed) return false;
    char* hostText = nullptr;
    char* portText = nullptr;
    // CURLU_DEFAULT_PORT fills in the scheme's port when the URL names none: an https address
    // without a port gives 443. The chain stops at the first failure, leaving the later texts
    // null, which curl_free accepts.
    const bool ok = lib.url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                    lib.url_get(parsed, CURLUPART_HOST, &hostText, 0) == CURLUE_OK &&
                    lib.url_get(parsed, CURLUPART_PORT, &portText, CURLU_DEFAULT_PORT) == CURLUE_OK;
    if (ok) {
        host = hostText;
        port = std::strtol(portText, nullptr, 10);
    }
    lib.free(hostText);
    lib.free(portText);
    lib.url_cleanup(parsed);
    return ok;
}

}  // namespace

std::optional<std::string> HttpResponseHead::Header(std::string_view name) const {
    for (const auto& [key, value] : headers_) {
        if (SameText(key, name)) return value;
    }
    return std::nullopt;
}

// Called before each hop, so a hop that gets no answer leaves status 0 and its own address, not
// the previous hop's answer.
void HttpResponseHead::Start(std::string url) {
    status_ = 0;
    headers_.clear();
    url_ = std::move(url);
}

void HttpResponseHead::AddLine(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        // A new status line: what came before belonged to an answer that is over.
        headers_.clear();
        status_ = 0;
        const auto space = line.find(' ');
        // From "HTTP/1.1 302 Found" the three characters after the first space give 302; a status
        // that is not a number gives 0.
        if (space != std::string_view::npos) status_ = std::atoi(std::string(line.substr(space + 1, 3)).c_str());
        return;
    }
    // A line that begins with white space continues the header before it and is joined to its
    // value with one space.
    if ((line.starts_with(' ') || line.starts_with('\t')) && !headers_.empty()) {
        headers_.back().second += " " + std::string(Trim(line));
        return;
    }
    // Only the first colon separates: "Location: /a:b" gives the name "Location" and the value
    // "/a:b".
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    headers_.emplace_back(std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))));
}

// One request on one curl handle, hop by hop.
struct HttpExchange {
    // The members from here to cookies are filled by position in Perform, so their order must
    // match that call. The references and pointers are borrowed and must outlive the exchange.
    const CurlLibrary& lib;
    HttpResponseHead& head;
    const HttpRequestOptions& options;
    HttpReceiver& receiver;
    const std::atomic<bool>* cancel;
    CURL* curl;
    RequestCookies& cookies;

    std::string url;
    std::string referer;
    HttpMethod method = HttpMethod::Get;
    bool answered = false;  // the answer that ends the request is arriving
    std::string nextUrl;    // set when this hop's answer is a redirect to follow
    HttpMethod nextMethod = HttpMethod::Get;
    bool refused = false;
    bool cancelSeen = false;
    bool cookiesSet = false;  // an answer had a Set-Cookie header
    // What the receiver threw, kept here because an exception must not unwind through curl's C
    // code; Perform throws it again.
    std::exception_ptr failure;
    char errorText[CURL_ERROR_SIZE] = {};
    // curl keeps pointers to these three lists and does not copy them, so they must stay alive
    // while a hop is performed.
    CurlList headers;
    CurlList connectTo;
    CurlList resolve;

    // Once seen, a cancel stays seen even if the flag is cleared later, so Run can still tell why
    // the transfer was aborted.
    bool Cancelled() {
        if (cancel && cancel->load()) cancelSeen = true;
        return cancelSeen;
    }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto& exchange = *static_cast<HttpExchange*>(self);
        const std::size_t bytes = size * count;
        const std::string_view line(data, bytes);
        if (line.size() > 11 && SameText(line.substr(0, 11), "Set-Cookie:")) exchange.cookiesSet = true;
        if (!Trim(line).empty()) {
            // Trailers after a chunked body arrive here too; they are left out, as the receiver
            // has already been given the head.
            if (!exchange.answered) exchange.head.AddLine(line);
            return bytes;
        }
        // Any count other than the one received makes curl abort the transfer, so 0 is how a
        // refusal or a receiver's exception ends it.
        return exchange.EndOfHeaders() ? bytes : 0;
    }

    static std::size_t OnData(char* data, std::size_t size, std::size_t count, void* self) {
        auto& exchange = *static_cast<HttpExchange*>(self);
        const std::size_t bytes = size * count;
        if (exchange.Cancelled()) return 0;
        if (!exchange.answered) return bytes;  // the body of a redirect being followed
        try {
            exchange.receiver.OnBody(data, bytes);
        } catch (...) {
            exchange.failure = std::current_exception();
            return 0;
        }
        return bytes;
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<HttpExchange*>(self)->Cancelled() ? 1 : 0;
    }

    // Decides at the end of a header block whether the answer is followed or handed on; false
    // aborts the transfer.
    bool EndOfHeaders() {
        const int status = head.Status();
        // Interim answers such as 100 end with a blank line too, and the real answer is still to
        // come. The other two tests keep a later blank line from deciding a second time.
        if (status < 200 || answered || !nextUrl.empty()) return true;
        const auto location = head.Header("Location");
        if (options.followRedirects && IsRedirect(status) && location && !location->empty()) {
            const std::string target = ResolveUrlReference(url, *location);
            const std::string scheme = UrlScheme(target);
            if (scheme == "http" || scheme == "https") {
                const bool toPlainHttp = UrlScheme(url) == "https" && scheme == "http";
                if (method == HttpMethod::Post && toPlainHttp) {
                    if (status == 307 || status == 308) {
                        refused = true;
                        return false;
                    }
                } else {
                    nextUrl = RequestUrl(target);
                    // Among the statuses IsRedirect accepts, up to 303 means 301, 302 and 303: a
                    // POST answered by 302 goes on as GET, by 307 as POST, while HEAD stays HEAD.
                    nextMethod = method == HttpMethod::Post && status <= 303 ? HttpMethod::Get : method;
                    return true;
                }
            }
        }
        // Set before the receiver is called, so that an abort from here on counts as Failed and
        // not as NoResponse, and so that OnData passes the body on.
        answered = true;
        try {
            receiver.OnResponse(head);
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
        return true;
    }

    void SetUp() {
        // Without this curl may use signals for its timeouts, which does not suit a program with
        // several threads.
        lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        lib.easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        lib.easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
        // Otherwise a proxy's answer to CONNECT would reach OnHeader, and its 200 would be taken
        // for the server's answer.
        lib.easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        lib.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        lib.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
        lib.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
        lib.easy_setopt(curl, CURLOPT_BUFFERSIZE, options.bufferSize);
        lib.easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        lib.easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpExchange::OnHeader);
        lib.easy_setopt(curl, CURLOPT_HEADERDATA, this);
        lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpExchange::OnData);
        lib.easy_setopt(curl, CURLOPT_WRITEDATA, this);
        lib.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        lib.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &HttpExchange::OnProgress);
        lib.easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        if (options.noProxy) lib.easy_setopt(curl, CURLOPT_NOPROXY, "*");
        if (!options.userAgent.empty()) lib.easy_setopt(curl, CURLOPT_USERAGENT, options.userAgent.c_str());
        if (!options.referer.empty()) {
            // As browsers send it: without its fragment, and never able to end the header line.
            referer = RequestUrl(options.referer);
            lib.easy_setopt(curl, CURLOPT_REFERER, referer.c_str());
        }
        std::lock_guard lock(trustMutex);
        if (!trustedAuthority.empty()) {
            // curl takes its own copy, so the string may be replaced as soon as the lock is
            // released.
            curl_blob blob{trustedAuthority.data(), trustedAuthority.size(), CURL_BLOB_COPY};
            lib.easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
        }
    }

    // Gives the engine the stored cookies of this hop's host, when the request first reaches it.
    void GiveStoredCookies() {
        // The engine's cookies are read out only if an answer set some; until then it holds just
        // what Reach handed over before, which Reach remembers itself.
        for (const auto& line :
             cookies.Reach(url, cookiesSet ? EngineCookies(lib, curl) : std::vector<std::string>())) {
            lib.easy_setopt(curl, CURLOPT_COOKIELIST, line.c_str());
        }
    }

    // Sets the request of this hop; false (with the result filled) when its host is made
    // unresolvable by the override table.
    bool PrepareHop(HttpResult& result) {
        GiveStoredCookies();
        lib.easy_setopt(curl, CURLOPT_URL, url.c_str());
        lib.easy_setopt(curl, CURLOPT_NOBODY, method == HttpMethod::Head ? 1L : 0L);
        // Built anew for each hop, because the Content-Type of a POST must not go along when a
        // redirect turns it into a GET.
        headers.reset();
        Append(headers, "Expect:");  // the body goes at once, as browsers send it
        for (const auto& header : options.headers) Append(headers, header);
        if (method == HttpMethod::Post) {
            // The size is given explicitly because the body may contain null bytes. curl does not
            // copy the body, so options must stay unchanged until the request ends.
            lib.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.body.size()));
            lib.easy_setopt(curl, CURLOPT_POSTFIELDS, options.body.data());
            if (!options.contentType.empty()) Append(headers, "Content-Type: " + options.contentType);
        } else if (method == HttpMethod::Get) {
            // The handle remembers the last method: after a POST answered by 302 it would still
            // post without this.
            lib.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        }
        lib.easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

        connectTo.reset();
        resolve.reset();
        std::string host;
        long port = 0;
        if (ConnectionOf(lib, url, host, port)) {
            if (const auto override = FindHostOverride(host, static_cast<std::uint16_t>(port))) {
                if (override->unresolvable) {
                    result = {HttpOutcome::NoResponse, CURLE_COULDNT_RESOLVE_HOST, "Could not resolve host: " + host};
                    return false;
                }
                const std::string targetPort = std::to_string(override->port);
                // For example "example.org:443:host-override.invalid:8443": only the connection
                // goes elsewhere, while the Host header and the certificate check keep the name in
                // the URL. The entry in resolve then gives the alias its addresses for the same
                // target port.
                Append(connectTo, host + ":" + std::to_string(port) + ":" + kOverrideAlias + ":" + targetPort);
                std::string addresses;
                for (const auto& address : override->addresses) {
                    if (!addresses.empty()) addresses += ",";
                    // An address with a colon is IPv6 and gets brackets, since colons also
                    // separate the fields of the entry.
                    addresses += address.find(':') == std::string::npos ? address : "[" + address + "]";
                }
                Append(resolve, std::string(kOverrideAlias) + ":" + targetPort + ":" + addresses);
            }
        }
        lib.easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo.get());
        lib.easy_setopt(curl, CURLOPT_RESOLVE, resolve.get());
        return true;
    }

    // What is left of the request's own time limit for the next hop; false when none is left.
    bool LimitHop(std::chrono::steady_clock::time_point deadline) {
        if (options.totalTimeoutMs <= 0) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // Zero must not reach curl, which reads it as no limit. With a limit of 5000 ms and 3200
        // ms gone, the next hop gets 1800.
        if (left <= 0) return false;
        lib.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
        return true;
    }

    HttpResult Run() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.totalTimeoutMs);
        SetUp();
        url = RequestUrl(options.url);
        method = options.method;
        for (int hops = 0;; ++hops) {
            HttpResult result;
            if (Cancelled()) return {HttpOutcome::Cancelled, CURLE_ABORTED_BY_CALLBACK, "Cancelled"};
            head.Start(url);
            nextUrl.clear();
            errorText[0] = '\0';
            if (!PrepareHop(result)) return result;
            if (!LimitHop(deadline)) {
                return {HttpOutcome::NoResponse, CURLE_OPERATION_TIMEDOUT, "Operation timed out", true};
            }
            const CURLcode code = lib.easy_perform(curl);
            if (code == CURLE_OK && nextUrl.empty()) return result;
            if (code == CURLE_OK) {
                if (hops == kMaxRedirects) {
                    return {HttpOutcome::Failed, CURLE_TOO_MANY_REDIRECTS,
                            "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed"};
                }
                url = nextUrl;
                method = nextMethod;
                continue;
            }
            result.error = code;
            result.timedOut = code == CURLE_OPERATION_TIMEDOUT;
            // Aborts by a callback come back as curl's general errors, so the reasons noted by the
            // callbacks are tested before curl's own code is reported.
            if (cancelSeen) {
                result.outcome = HttpOutcome::Cancelled;
                result.errorText = "Cancelled";
            } else if (refused) {
                result.outcome = HttpOutcome::Failed;
                result.error = CURLE_UNSUPPORTED_PROTOCOL;
                result.errorText = "A form posted over HTTPS is not sent on over plain HTTP (" +
                                   std::to_string(head.Status()) + " redirect refused)";
            } else {
                result.outcome = answered ? HttpOutcome::Failed : HttpOutcome::NoResponse;
                result.errorText = errorText[0] ? std::string(Trim(errorText)) : lib.easy_strerror(code);
            }
            return result;
        }
    }
};

HttpTransfer::HttpTransfer() = default;
HttpTransfer::~HttpTransfer() = default;

HttpResult HttpTransfer::Perform(const HttpRequestOptions& options, HttpReceiver& receiver,
                                 const std::atomic<bool>* cancel) {
    head_.Start(RequestUrl(options.url));
    const CurlLibrary* lib = Curl();
    if (!lib) return {HttpOutcome::NoResponse, CURLE_FAILED_INIT, CurlLoadError()};
    std::unique_ptr<CURL, CurlDeleter> curl(lib->easy_init());
    if (!curl) return {HttpOutcome::NoResponse, CURLE_FAILED_INIT, lib->easy_strerror(CURLE_FAILED_INIT)};
    lib->easy_setopt(curl.get(), CURLOPT_COOKIEFILE, "");
    RequestCookies cookies;

    HttpExchange exchange{*lib, head_, options, receiver, cancel, curl.get(), cookies};
    const HttpResult result = exchange.Run();

    // Runs after failed and cancelled requests too, so cookies already received are kept. Without
    // a Set-Cookie header nullopt is passed, and Store then has only the use times of carried
    // cookies to refresh.
    cookies.Store(exchange.cookiesSet ? std::optional(EngineCookies(*lib, curl.get())) : std::nullopt);
    if (exchange.failure) std::rethrow_exception(exchange.failure);
    return result;
}

void TrustCertificateAuthorityForTesting(const std::string& pem) {
    std::lock_guard lock(trustMutex);
    trustedAuthority = pem;
}

}  // namespace platform
