#include "recorder/inet/ReadUrl.h"

#include "app/foundation/SiteHosts.h"
#include "platform/http/UrlFetch.h"
#include "recorder/inet/TextConversion.h"

namespace {

// The error of the calling thread's last transfer, as the system kept it per thread.
thread_local std::uint32_t lastError = 0;
thread_local std::string lastErrorText;

std::string Fetch(const std::string& url) {
    platform::UrlFetchResult result = platform::FetchUrl(url, sitehosts::kUserAgent);
    lastError = static_cast<std::uint32_t>(result.error);
    lastErrorText = result.errorText;
    switch (result.outcome) {
        case platform::HttpOutcome::Completed: return std::move(result.body);
        case platform::HttpOutcome::NoResponse: throw EInetError("Could not open URL.");
        default: {
            std::uint32_t error = 0;
            throw EInetError(ToNarrow(GetLastResponseText(error)));
        }
    }
}

}  // namespace

void ReadUrl(std::string& body, const std::string& url) { body = Fetch(url); }

void ReadUrl(ByteBuffer& body, const std::string& url) {
    body.WriteBytes(Fetch(url));
}

std::wstring GetLastResponseText(std::uint32_t& error) {
    error = lastError;
    return Utf8ToWide(lastErrorText);
}
