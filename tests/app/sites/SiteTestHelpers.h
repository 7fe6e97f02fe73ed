#pragma once

#include <string>
#include <vector>

#include "app/sites/SiteDownloader.h"
#include "app/sites/ThreadMovieDownloader.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/MemoryStream.h"
#include "tests/support/FixtureWebServer.h"

// A downloader of no site: what the base gives every site, for the base's and the registry's
// own rules.
class TNeutralDownloader : public TSiteDownloader {
public:
    WideString GetTitle() override { return WideString(); }
    WideString GetDescription() override { return WideString(); }
    WideString GetExtension() override { return WideString(); }
    bool DownloadThumbnail(TStream*) override { return false; }
    bool DownloadMovie(TStream*, std::wstring*) override { return false; }
};

// What a memory stream holds.
inline std::string Bytes(TMemoryStream& stream) {
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.GetSize()));
}

// The requests of `web` so far as "METHOD host path", in order.
inline std::vector<std::string> RequestLines(const FixtureWebServer& web) {
    std::vector<std::string> lines;
    for (const FixtureRequest& r : web.Requests()) lines.push_back(r.method + " " + r.host + " " + r.path);
    return lines;
}

// Runs a movie downloader thread for `url` into `folder` to its end, as a task does (no account
// prompt), collecting its log lines in `log`; the ended thread, for its results.
inline ThreadPtr<TMovieDownloaderThread> RunDownload(const std::string& url, const std::string& folder,
                                                     std::vector<std::string>& log) {
    auto thread = MakeThread<TMovieDownloaderThread>(true, platform::Utf8ToWide(folder), url);
    thread->OnLog = [&log](const AnsiString& text) { log.push_back(text); };
    thread->Start();
    thread->WaitFor();
    return thread;
}
