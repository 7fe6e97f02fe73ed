#include "lumicast/RecordedVideo.h"

#include <boost/xpressive/xpressive_dynamic.hpp>

#include "common/SiteHosts.h"
#include "recorder/inet/LumicastApiError.h"
#include "recorder/inet/LumicastUrlEncode.h"
#include "recorder/inet/ReadUrl.h"

namespace lumicast {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

RecordedVideo::RecordedVideo(std::string pageUrl) : pageUrl_(std::move(pageUrl)) {
    const std::string prefix = std::string("http://") + sitehosts::kLumicastWebHost + "/recorded/";
    std::size_t end = prefix.size();
    if (pageUrl_.starts_with(prefix)) {
        while (end < pageUrl_.size() && IsDigit(pageUrl_[end])) ++end;
    }
    if (end == prefix.size()) throw ELumicastApiError("Invalid URL.");
    videoId_ = pageUrl_.substr(prefix.size(), end - prefix.size());
}

void RecordedVideo::Fetch() {
    flvUrl_.clear();
    thumbnailUrl_.clear();
    CallGateway();
    FetchThumbnail();
}

void RecordedVideo::FetchThumbnail() {
    if (pageText_.empty()) ReadUrl(pageText_, UrlEncode(pageUrl_));
    // A page is outside input: the run of non-quotes ends at the next quote, and every opening
    // holds quotes, so no two tries share a run and the search stays linear in the page's length.
    namespace xp = boost::xpressive;
    static const xp::sregex ogImage =
        xp::sregex::compile("<meta property=\"og:image\" content=\"([^\"]+)\"", xp::regex_constants::icase);
    xp::smatch match;
    if (!xp::regex_search(pageText_, match, ogImage)) throw ELumicastApiError("Thumnail url not found.");
    thumbnailUrl_ = match[1].str();
}

}  // namespace lumicast
