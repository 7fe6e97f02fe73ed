/*
 * Runs HTTP requests over platform::HttpTransfer and answers questions about the last one. A
 * request operation chooses a receiver for the body and calls Send, which opens a fresh transfer,
 * fills in its options and raises when no answer came. The operation then raises for a failed
 * transfer and, after that, drops a cancelled one. A finished transfer is kept, because status,
 * length, type and location are read from its response head. The cancel flag is passed to the
 * transfer by address, so that another thread can set it during the run.
 */
#include "app/foundation/Http.h"

#include <boost/regex.hpp>
#include <string>
#include <utility>

#include "app/foundation/FileStream.h"
#include "app/foundation/UrlEncoding.h"
#include "common/UrlCracker.h"
#include "platform/crt/Rand.h"
#include "platform/http/AnswerLimit.h"
#include "platform/http/UrlReference.h"
#include "platform/text/Encoding.h"
#include "platform/text/Number.h"
#include "platform/time/Clock.h"
#include "platform/vcl/PathUtils.h"
#include "platform/vcl/SysUtils.h"

namespace {

// 0x20000 is 128 KiB and serves Head as well as the GET operations; a POST gets 256 KiB.
constexpr long kGetBufferSize = 0x20000;
constexpr long kPostBufferSize = 0x40000;
// The room the system's header queries had, with the terminating zero.
constexpr std::size_t kContentTypeRoom = 256;
constexpr std::size_t kLocationRoom = 8192;

}  // namespace

// Reads the answer into THttp::Response, emptied once the answer arrives; one too large to be held
// fails as a broken transfer does.
class THttp::ResponseReader : public platform::HttpReceiver {
public:
    explicit ResponseReader(std::string& response) : response_(response) {}
    void OnResponse(const platform::HttpResponseHead&) override { response_.clear(); }
    void OnBody(const char* data, std::size_t size) override {
        if (!platform::AppendWithinAnswerLimit(response_, data, size)) throw EHttpError(platform::kAnswerTooLargeText);
    }

private:
    std::string& response_;
};

// Writes the answer to a stream with the progress events of GetToStream.
class THttp::StreamWriter : public platform::HttpReceiver {
public:
    StreamWriter(THttp& http, TStream* stream) : http_(http), stream_(stream) {}

    void OnResponse(const platform::HttpResponseHead&) override {
        // Read through the request's own head, so this relies on the transfer having its head in
        // place before it calls the receiver.
        total = http_.GetContentLength();
        if (Reports()) http_.OnProgress(0, total);
    }

    void OnBody(const char* data, std::size_t size) override {
        // The piece is compared with the room that is left, and before it is written, so the
        // stream never takes more than the limit. With a limit of 100 and 90 bytes done, a piece
        // of 10 passes, while a piece of 11 fails and none of it is written.
        if (http_.MaxStreamedBody > 0 && static_cast<std::int64_t>(size) > http_.MaxStreamedBody - done) {
            throw EHttpError("The answer is larger than %d bytes.", http_.MaxStreamedBody);
        }
        stream_->WriteBuffer(data, static_cast<int>(size));
        done += static_cast<std::int64_t>(size);
        if (Reports()) http_.FireProgress(done, total);
    }

    // A total of 0 means a missing, unusable or truly zero length, and none of these brings
    // events.
    bool Reports() const { return http_.OnProgress && total != 0; }

    std::int64_t total = 0;
    std::int64_t done = 0;

private:
    THttp& http_;
    TStream* stream_;
};

THttp::THttp() : UserAgent(GetUserAgent()) { platform::CrtSrand(platform::GetClock().TickCount()); }

THttp::~THttp() { Close(); }

void THttp::Open(const AnsiString& url) {
    // The old transfer goes first and the new one is made last, so a URL refused below leaves
    // Request null and the queries cannot give an earlier answer's status or headers.
    if (Request) Close();
    const TUrlCracker<AnsiString> cracker(url);
    Scheme = cracker.Scheme;
    Host = cracker.HostName;
    Path = AnsiString(cracker.UrlPath + cracker.ExtraInfo);
    // Cleared first and then set again when stopped: a Stop that comes meanwhile sets both flags
    // after Stopped, so it is never lost.
    Cancelled = false;
    if (Stopped) Cancelled = true;
    // Case-sensitive, as the port choice always was.
    if (Scheme != "http" && Scheme != "https") throw EHttpError("未対応のプロトコルです。(%s)", Scheme);
    Request = std::make_unique<platform::HttpTransfer>();
}

void THttp::Close() { Request.reset(); }

void THttp::Stop() {
    // Stopped has to be set first, because Open clears Cancelled and then reads Stopped. In the
    // other order Open could clear Cancelled between the two lines and still read Stopped as
    // false, and that request would run to its end.
    Stopped = true;
    Cancelled = true;
}

platform::HttpResult THttp::Send(platform::HttpMethod method, const AnsiString& url, const AnsiString& body,
                                 platform::HttpReceiver& receiver, long bufferSize) {
    Open(url);
    platform::HttpRequestOptions options;
    options.method = method;
    // The scheme's own port: one written in the URL is not used.
    options.url = Scheme + "://" + Host + Path;
    options.userAgent = UserAgent;
    options.referer = Referer;
    options.headers = {"Accept: */*"};
    if (method == platform::HttpMethod::Post) {
        options.body = body;
        options.contentType = "application/x-www-form-urlencoded";
    }
    options.followRedirects = FollowRedirects;
    options.bufferSize = bufferSize;
    const platform::HttpResult result = Request->Perform(options, receiver, &Cancelled);
    // Only a missing answer is raised here. A transfer that failed later is returned, which lets
    // GetToStream report its last progress before it raises.
    if (result.outcome == platform::HttpOutcome::NoResponse) {
        if (method == platform::HttpMethod::Post) throw EHttpError("'%s' に接続できません。(%d)", Host, result.error);
        throw EHttpError("'%s' に接続できません。", Host);
    }
    return result;
}

void THttp::Head(const AnsiString& url) {
    // The receiver ignores everything it is given, since the status and headers stay in the
    // transfer, where the queries read them.
    struct HeadOnly : platform::HttpReceiver {
        void OnResponse(const platform::HttpResponseHead&) override {}
        void OnBody(const char*, std::size_t) override {}
    } receiver;
    const auto result = Send(platform::HttpMethod::Head, url, AnsiString(), receiver, kGetBufferSize);
    if (result.outcome == platform::HttpOutcome::Failed) throw EHttpError(AnsiString(result.errorText));
    // Dropping a cancelled transfer makes the status and header queries answer as they do before
    // any request.
    if (Cancelled) Close();
}

void THttp::Get(const AnsiString& url) {
    ResponseReader reader(Response);
    const auto result = Send(platform::HttpMethod::Get, url, AnsiString(), reader, kGetBufferSize);
    if (result.outcome == platform::HttpOutcome::Failed) throw EHttpError(AnsiString(result.errorText));
    if (Cancelled) Close();
}

bool THttp::GetToStream(const AnsiString& url, TStream* stream) {
    StreamWriter writer(*this, stream);
    const auto result = Send(platform::HttpMethod::Get, url, AnsiString(), writer, kGetBufferSize);
    // The read that ended the transfer (empty, or the failed one) reports as every read does; a
    // cancel ends the loop before that read.
    if (!Cancelled && writer.Reports()) FireProgress(writer.done, writer.total);
    if (result.outcome == platform::HttpOutcome::Failed) throw EHttpError(AnsiString(result.errorText));
    // A handler has to bear repeated final events: when the body reaches its announced length, the
    // last OnBody, the report above and this one each give (total, total), and FireProgress holds
    // none of them back.
    if (writer.Reports()) FireProgress(writer.done, writer.total);
    if (Cancelled) {
        Close();
        return false;
    }
    return true;
}

void THttp::GetToFile(const AnsiString& url, const AnsiString& path) {
    // The VCL's folder creation: a path without a folder part fails here, before any request.
    ForceDirectories(ExtractFilePath(path));
    // Opened before the request is sent, so a request that gets no answer still leaves an empty
    // file behind.
    kxlib::TFileStream file(platform::Utf8ToWide(path), fmCreate);
    file.SetSize(0);
    // The result is not passed on; after a cancel the transfer is gone, so GetStatusCode gives 0.
    GetToStream(url, &file);
}

void THttp::Post(const AnsiString& url, const AnsiString& body) {
    ResponseReader reader(Response);
    const auto result = Send(platform::HttpMethod::Post, url, body, reader, kPostBufferSize);
    if (result.outcome == platform::HttpOutcome::Failed) throw EHttpError(AnsiString(result.errorText));
    if (Cancelled) Close();
}

void THttp::FireProgress(std::int64_t done, std::int64_t total) {
    if (!OnProgress) return;
    const std::uint32_t now = platform::GetClock().TickCount();
    // The events at 0 and at the total skip the time limit and leave LastProgressTick as it is. An
    // event between them needs more than 100 ms since the last such event: at 100 it is held back,
    // at 101 it goes out.
    if (done != 0 && done != total) {
        // Elapsed time in wrapping arithmetic, so the events go on when the tick count wraps.
        if (now - LastProgressTick <= 100) return;
        LastProgressTick = now;
    }
    OnProgress(done, total);
}

AnsiString THttp::GetResponseText() const { return AnsiString(Response.c_str()); }

AnsiString THttp::TakeResponseText() {
    // The text ends at the first NUL, as GetResponseText's does.
    const std::size_t end = Response.find('\0');
    if (end != std::string::npos) Response.resize(end);
    return AnsiString(std::exchange(Response, std::string()));
}

int THttp::GetStatusCode() const { return Request ? Request->Head().Status() : 0; }

std::int64_t THttp::GetContentLength() const {
    if (!Request) return 0;
    const auto value = Request->Head().Header("Content-Length");
    if (!value) return 0;
    const auto length = platform::ParseNumber<std::int64_t>(*value);
    // A value that does not parse or is negative gives 0, the same as a missing header, so callers
    // cannot tell these from an empty body.
    return length && *length >= 0 ? *length : 0;
}

AnsiString THttp::GetContentType() const {
    if (!Request) return AnsiString();
    const auto value = Request->Head().Header("Content-Type");
    // The room includes the terminating zero, so the longest value given has 255 characters. A
    // longer one is treated as missing, not cut short.
    if (!value || value->size() >= kContentTypeRoom) return AnsiString();
    return AnsiString(*value);
}

AnsiString THttp::GetLocation() const {
    if (!Request) return AnsiString();
    const auto location = Request->Head().Header("Location");
    if (!location || location->empty() || location->size() >= kLocationRoom) return AnsiString();
    // An absolute address is given back unchanged, so only relative ones reach the steps below.
    if (TUrlCracker<std::string>(*location).IsValid) return AnsiString(*location);
    // A path from the root, such as "/login", is joined to the scheme and host that Open took from
    // the request's URL. Two leading slashes introduce a host of their own, so that form is left
    // to the resolver.
    if (location->starts_with('/') && !location->starts_with("//"))
        return AnsiString(Scheme + "://" + Host + *location);
    // Any other relative form, against the address that answered.
    return AnsiString(platform::ResolveUrlReference(Request->Head().Url(), *location));
}

const char* THttp::GetStatusText(int code) {
    switch (code) {
    case 100: return "100 Continue";
    case 101: return "101 Switching Protocols";
    case 102: return "102 Processing";
    case 200: return "200 OK";
    case 201: return "201 Created";
    case 202: return "202 Accepted";
    case 203: return "203 Non-Authoritative Information";
    case 204: return "204 No Content";
    case 205: return "205 Reset Content";
    case 206: return "206 Partial Content";
    case 207: return "207 Multi-Status";
    case 226: return "226 IM Used";
    case 300: return "300 Multiple Choices";
    case 301: return "301 Moved Permanently";
    case 302: return "302 Found";
    case 303: return "303 See Other";
    case 304: return "304 Not Modified";
    case 305: return "305 Use Proxy";
    case 306: return "(306 Unused)";
    case 307: return "307 Temporary Redirect";
    case 400: return "400 Bad Request";
    case 401: return "401 Unauthorized";
    case 402: return "402 Payment Required";
    case 403: return "403 Forbidden";
    case 404: return "404 Not Found";
    case 405: return "405 Method Not Allowed";
    case 406: return "406 Not Acceptable";
    case 407: return "407 Proxy Authentication Required";
    case 408: return "408 Request Timeout";
    case 409: return "409 Conflict";
    case 410: return "410 Gone";
    case 411: return "411 Length Required";
    case 412: return "412 Precondition Failed";
    case 413: return "413 Request Entity Too Large";
    case 414: return "414 Request-URI Too Long";
    case 415: return "415 Unsupported Media Type";
    case 416: return "416 Requested Range Not Satisfiable";
    case 417: return "417 Expectation Failed";
    case 418: return "418 I'm a teapot";
    case 422: return "422 Unprocessable Entity";
    case 423: return "423 Locked";
    case 424: return "424 Failed Dependency";
    case 425: return "(425 Unordered Collection)";
    case 426: return "426 Upgrade Required";
    case 500: return "500 Internal Server Error";
    case 501: return "501 Not Implemented";
    case 502: return "502 Bad Gateway";
    case 503: return "503 Service Unavailable";
    case 504: return "504 Gateway Timeout";
    case 505: return "505 HTTP Version Not Supported";
    case 506: return "506 Variant Also Negotiates";
    case 507: return "507 Insufficient Storage";
    case 510: return "510 Not Extended";
    // Reached by each code without a case, such as 308, or the 0 that GetStatusCode gives without
    // a request.
    default: return "Unknown Status Code";
    }
}

AnsiString ContentTypeToExtension(const AnsiString& contentType) {
    // The subtype takes letters, digits and hyphens alone, so the first group ends before a
    // semicolon, space, dot or plus sign: "video/mp4; codecs=x" gives "video/mp4".
    static const boost::regex pattern("([[:alnum:]]+/[[:alnum:]\\-]+)[[:space:]]*(.*)");
    static constexpr std::pair<const char*, const char*> kExtensions[] = {
        {"application/x-shockwave-flash", ".swf"},
        {"video/x-ms-wmv", ".wmv"},
        {"video/mp4", ".mp4"},
        {"video/mpeg", ".mpg"},
        {"video/x-flv", ".flv"},
        {"video/msvideo", ".avi"},
        {"video/webm", ".webm"},
    };
    boost::smatch match;
    // The match keeps iterators into the searched text, so the text is bound to a name that lives
    // as long as the match.
    const std::string& text = contentType;
    if (!boost::regex_search(text, match, pattern)) return AnsiString();
    // The table's names are in lower case and compared exactly, so "Video/MP4" finds its row only
    // after this.
    const std::string lower = AnsiLowerCase(match[1].str());
    const std::string_view type = Trim(lower);
    for (const auto& [name, extension] : kExtensions) {
        if (type == name) return AnsiString(extension);
    }
    return AnsiString();
}
