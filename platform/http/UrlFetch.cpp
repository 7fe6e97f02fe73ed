/*
 * Runs one HTTP transfer to its end and gathers the answer in memory. FetchUrl gives HttpTransfer
 * a receiver that appends body data straight to the result's string. When the limit is passed the
 * receiver throws, and FetchUrl turns that into a failed outcome.
 */
#include "platform/http/UrlFetch.h"

#include <curl/curl.h>

#include "platform/http/AnswerLimit.h"

namespace platform {
namespace {

struct AnswerTooLarge {};

class BodyCollector : public HttpReceiver {
public:
    explicit BodyCollector(std::string& body) : body_(body) {}
    // Each new response head drops the body gathered so far, so what an earlier answer sent does
    // not mix with the next one.
    void OnResponse(const HttpResponseHead&) override { body_.clear(); }
    void OnBody(const char* data, std::size_t size) override {
        if (!AppendWithinAnswerLimit(body_, data, size)) throw AnswerTooLarge();
    }

private:
    std::string& body_;
};

}  // namespace

UrlFetchResult FetchUrl(const std::string& url, const std::string& userAgent) {
    HttpRequestOptions options;
    options.url = url;
    options.userAgent = userAgent;
    options.headers = {"Accept: */*"};
    return FetchUrl(options);
}

UrlFetchResult FetchUrl(const HttpRequestOptions& options) {
    UrlFetchResult result;
    BodyCollector collector(result.body);
    // Declared outside the try block because its head is still read after the receiver has thrown.
    HttpTransfer transfer;
    HttpResult outcome;
    try {
        outcome = transfer.Perform(options, collector, nullptr);
    } catch (const AnswerTooLarge&) {
        // As the engine ends a transfer whose receiver refuses the data.
        outcome = {HttpOutcome::Failed, CURLE_WRITE_ERROR, kAnswerTooLargeText};
        result.tooLarge = true;
    }
    result.outcome = outcome.outcome;
    result.status = transfer.Head().Status();
    result.location = transfer.Head().Header("Location").value_or(std::string());
    result.error = outcome.error;
    result.errorText = outcome.errorText;
    return result;
}

}  // namespace platform
