/*
 * Compares the host with the known site names in turn; no match gives an empty result.
 */
#include "recorder/entry/RecorderSite.h"

#include "common/SiteHosts.h"

std::optional<RecorderSite> FindRecorderSite(const std::string& host) {
    if (host == sitehosts::kNicoLiveHost) return RecorderSite::NicoLive;
    if (host == sitehosts::kLumicastWebHost) return RecorderSite::LumicastLive;
    return std::nullopt;
}
