#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/http/HttpTransfer.h"
#include "platform/text/AnsiString.h"
#include "platform/text/Format.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/Stream.h"

// The error of every failed request of THttp; its message is all it holds.
class EHttpError : public Exception {
public:
    explicit EHttpError(AnsiString message) : Exception(std::move(message)) {}
    // The message formatted from a format text of the program and its arguments.
    template <class First, class... Rest>
    EHttpError(std::string_view format, const First& first, const Rest&... rest)
        : Exception(AnsiString(platform::Format(format, first, rest...))) {}
};

// The main program's HTTP and HTTPS client. One request at a time: each request operation
// discards the previous response, sends, reads the body where it reads one, and keeps the
// response's status and headers for the queries until the next request. Every object shares the
// user's one cookie store (platform/http/CookieStore.h): a cookie set for one is sent by all, and
// by the other programs. The port follows the scheme alone ("http" 80, "https" 443); a port
// written in the URL is not used, and a fragment is never sent.
//
// Used by one thread at a time; only Cancel may come from another.
class THttp {
public:
    THttp();
    virtual ~THttp();
    THttp(const THttp&) = delete;
    THttp& operator=(const THttp&) = delete;

    // Progress of GetToStream: (0, total) first, (total, total) last, at most one event in 100 ms
    // between; only for answers with a Content-Length.
    std::function<void(std::int64_t done, std::int64_t total)> OnProgress;
    // False: a redirect answer is returned instead of followed.
    bool FollowRedirects = true;
    // When positive, the most bytes that GetToStream and GetToFile take: a longer body fails the
    // request (EHttpError) as soon as it passes the limit.
    std::int64_t MaxStreamedBody = 0;

    void SetReferer(const AnsiString& referer) { Referer = referer; }

    // The request operations raise EHttpError on failure; an error status is no failure. A body
    // read into memory (Get, Post) that passes platform::kMaxAnswerInMemory is a failure, with
    // platform::kAnswerTooLargeText; GetToStream and GetToFile take any size up to MaxStreamedBody.
    void Head(const AnsiString& url);
    // The body replaces what GetResponseText gives, once the request has been answered.
    void Get(const AnsiString& url);
    // The body goes to the stream; false when cancelled.
    bool GetToStream(const AnsiString& url, TStream* stream);
    // The body goes to a new or emptied file at `path`, its folder made first. A failed or
    // cancelled transfer leaves what arrived.
    void GetToFile(const AnsiString& url, const AnsiString& path);
    // A form POST of `body` as the caller encoded it; the reply replaces GetResponseText's text.
    void Post(const AnsiString& url, const AnsiString& body);

    // The queries never raise; before any request and after a cancelled one they give 0 or "".
    AnsiString GetResponseText() const;
    // GetResponseText's text handed over without a copy, which a body of megabytes makes long;
    // GetResponseText gives "" afterwards.
    AnsiString TakeResponseText();
    int GetStatusCode() const;
    static const char* GetStatusText(int code);
    AnsiString GetLocation() const;
    std::int64_t GetContentLength() const;
    AnsiString GetContentType() const;

    // Asks the running transfer to stop; callable from any thread. A cancel that comes before a
    // request opens is forgotten.
    void Cancel() { Cancelled = true; }
    // Stops the running transfer and every later request of this object, each as a cancelled one
    // that sends nothing; callable from any thread. For an owner that is done with the object
    // while it may still be between two requests.
    void Stop();

private:
    class ResponseReader;
    class StreamWriter;

    void Open(const AnsiString& url);
    void Close();
    // Opens and sends the request, handing its answer to `receiver`. Raises EHttpError when no
    // answer came; a failed or cancelled transfer is left to the caller.
    platform::HttpResult Send(platform::HttpMethod method, const AnsiString& url, const AnsiString& body,
                              platform::HttpReceiver& receiver, long bufferSize);
    void FireProgress(std::int64_t done, std::int64_t total);

    std::atomic<bool> Cancelled{false};
    std::atomic<bool> Stopped{false};
    // The last request and its response; none before the first request and after a cancel.
    std::unique_ptr<platform::HttpTransfer> Request;
    AnsiString UserAgent;
    AnsiString Scheme;
    AnsiString Host;
    AnsiString Path;
    AnsiString Referer;
    std::uint32_t LastProgressTick = 0;
    std::string Response;
};

// The file extension (with its dot) of a media content type such as "video/x-flv; charset=...",
// or "" for any other type.
AnsiString ContentTypeToExtension(const AnsiString& contentType);
