#include "recorder/inet/LumicastApi.h"

#include "app/foundation/SiteHosts.h"
#include "platform/http/UrlFetch.h"

namespace lumicast {
namespace {

// The value and its terminating zero had to fit this buffer.
constexpr std::size_t kLocationBufferSize = 2084;

}  // namespace

std::string LumicastApi::GetViewerSwfUrl() {
    platform::HttpRequestOptions options;
    options.method = platform::HttpMethod::Head;
    options.url = std::string("http://") + sitehosts::kLumicastWebHost + "/flash/viewer.rsl.swf";
    options.userAgent = sitehosts::kUserAgent;
    options.followRedirects = false;
    const platform::UrlFetchResult answer = platform::FetchUrl(options);
    if (answer.outcome != platform::HttpOutcome::Completed || answer.location.size() >= kLocationBufferSize) {
        return std::string();
    }
    return answer.location;
}

}  // namespace lumicast
