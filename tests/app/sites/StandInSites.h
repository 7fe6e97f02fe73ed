#pragma once

#include <boost/regex.hpp>
#include <string>

#include "app/foundation/SiteHosts.h"
#include "app/sites/DownloaderManager.h"
#include "app/sites/SiteRegistrations.h"

// Stand-ins for the sites whose downloaders come later, registered with those sites' patterns and
// priorities, so that the registry's whole table and order can be tested now. A stand-in's title
// is its site's name; its embedded players are written "[<site> <id>]" in a page.
template <int Site>
class TStandInDownloader : public TSiteDownloader {
public:
    static const char* Name();

    WideString GetTitle() override {
        return WideString(std::wstring(Name(), Name() + std::char_traits<char>::length(Name())));
    }
    WideString GetDescription() override { return WideString(); }
    WideString GetExtension() override { return WideString(); }
    bool DownloadThumbnail(TStream*) override { return false; }
    bool DownloadMovie(TStream*, std::wstring*) override { return false; }
    void PickupEmbedMovies(std::vector<std::string>& urls, const std::string& html) override {
        const boost::regex player("\\[" + std::string(Name()) + " ([a-z0-9]+)\\]");
        for (boost::sregex_iterator it(html.begin(), html.end(), player), end; it != end; ++it) {
            urls.push_back(std::string(Name()) + ":" + (*it)[1].str());
        }
    }
};

using TAmebaStandIn = TStandInDownloader<1>;

template <>
inline const char* TAmebaStandIn::Name() {
    return "Ameba";
}

// The program's eight registrations: the stand-in of row 1, then the program's own list (rows 2
// to 8).
class TAllSiteRegistrations {
    TSiteDownloaderRegister<TAmebaStandIn> Ameba{
        "http://" + sitehosts::EscapeDots(sitehosts::kAmebaVisionHost) + "/watch\\.do.+", 0x1000};
    TSiteRegistrations Program;
};
