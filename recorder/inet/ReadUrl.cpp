#include "recorder/inet/ReadUrl.h"

#include "common/SiteHosts.h"
#include "platform/http/UrlFetch.h"
#include "recorder/inet/TextConversion.h"

namespace {

// The error of the calling thread's last transfer, as the system kept it per thread.
thread_local std::uint32_t lastError = 0;
thread_local std::string lastErrorText;

// The answer to a request that could be made; "Could not open URL." when none came.
platform::UrlFetchResult Open(const std::string& url) {
    platform::UrlFetchResult result = platform::FetchUrl(url, sitehosts::kUserAgent);
    lastError = static_cast<std::uint32_t>(result.error);
    lastErrorText = result.errorText;
    if (result.outcome == platform::HttpOutcome::NoResponse) throw EInetError("Could not open URL.");
    return result;
}

// The whole body, or the error that cut it off.
std::string Body(platform::UrlFetchResult& result) {
    if (result.outcome == platform::HttpOutcome::Completed) return std::move(result.body);
    std::uint32_t error = 0;
    throw EInetError(rectext::ToNarrow(GetLastResponseText(error)));
}

}  // namespace

// Both forms empty the result once the request is open, before the body is read.
void ReadUrl(std::string& body, const std::string& url) {
    platform::UrlFetchResult result = Open(url);
    body.clear();
    body = Body(result);
}

void ReadUrl(ByteBuffer& body, const std::string& url) {
    platform::UrlFetchResult result = Open(url);
    body.Clear();
    body.WriteBytes(Body(result));
}

std::wstring GetLastResponseText(std::uint32_t& error) {
    error = lastError;
    return rectext::Utf8ToWide(lastErrorText);
}
