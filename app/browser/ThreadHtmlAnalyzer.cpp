#include "app/browser/ThreadHtmlAnalyzer.h"

#include <exception>
#include <string_view>
#include <unordered_set>

#include "app/foundation/UrlEncoding.h"
#include "app/sites/DownloaderManager.h"
#include "platform/debug/DebugTrace.h"
#include "platform/vcl/MemoryStream.h"

namespace {

// A failure outside the program's own errors (a site's pattern too complex to match, memory
// running out for one page): what is skipped goes on silently, the trace tells why.
void TraceForeignError(const char* skipped) {
    std::string what = "no standard exception";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {}
    platform::DebugTrace(std::string("page analysis: ") + skipped + " skipped after an error (" + what + ")");
}

// Every candidate is read with requests of its own: a page that names very many videos reads
// only the first ones.
constexpr std::size_t kMaxCandidates = 100;

// The candidates in their order without repeats, at most kMaxCandidates of them; the trace tells
// when the cap cuts.
std::vector<std::string> DistinctCandidates(const std::vector<std::string>& urls) {
    std::vector<std::string> kept;
    std::unordered_set<std::string_view> seen;
    std::size_t distinct = 0;
    for (const std::string& url : urls) {
        if (!seen.insert(url).second) continue;
        ++distinct;
        if (kept.size() < kMaxCandidates) kept.push_back(url);
    }
    if (distinct > kept.size()) {
        platform::DebugTrace("page analysis: the page names " + std::to_string(distinct) + " videos, only the first " +
                             std::to_string(kept.size()) + " are read");
    }
    return kept;
}

}  // namespace

THtmlAnalyzerThread::THtmlAnalyzerThread() : TCPPThread(true) { FreeOnTerminate = true; }

void THtmlAnalyzerThread::Detach() {
    TThread::Detach([this] {
        OnMovieFound = nullptr;
        OnAccountNeeded = nullptr;
    });
}

void THtmlAnalyzerThread::Cancel() {
    Cancelled = true;
    Terminate();
    // Stop, not Cancel: it also holds for a request that has not opened yet.
    PageHttp.Stop();
    std::lock_guard lock(DownloaderMutex);
    if (Downloader) Downloader->Stop();
}

void THtmlAnalyzerThread::Run() {
    try {
        bool supported = false;
        {
            TDownloaderManagerReference registry;
            supported = registry->IsSupported(Url);
        }
        if (supported) Candidates.assign(1, Url);
        else CollectCandidateUrls();
        if (!Candidates.empty()) AnalyzeCandidates();
    } catch (const Exception&) {
        // A page that cannot be read reports nothing and shows nothing.
    } catch (...) {
        TraceForeignError("the page");
    }
}

void THtmlAnalyzerThread::CollectCandidateUrls() {
    PageHttp.Get(Url);
    const AnsiString body = PageHttp.GetResponseText();
    PageText = AnsiString(body.substr(0, body.find('\0')));
    std::vector<std::string> found;
    {
        TDownloaderManagerReference registry;
        registry->PickupEmbedMovies(found, PageText);
    }
    Candidates = DistinctCandidates(found);
}

void THtmlAnalyzerThread::AnalyzeCandidates() {
    for (const std::string& url : Candidates) {
        // The one place where a stop is seen: a candidate once begun is finished.
        if (Terminated()) return;
        try {
            if (CreateDownloader(url)) ReadVideo(url);
        } catch (const Exception&) {
            // The candidate is left out silently.
        } catch (...) {
            TraceForeignError("a candidate");
        }
        DeleteDownloader();
    }
}

bool THtmlAnalyzerThread::CreateDownloader(const std::string& url) {
    std::unique_ptr<TSiteDownloader> downloader;
    {
        TDownloaderManagerReference registry;
        downloader = registry->CreateDownloader(url);
    }
    if (!downloader) return false;
    downloader->Url = url;
    {
        std::lock_guard lock(DownloaderMutex);
        Downloader = std::move(downloader);
        // The end of the program came before there was a downloader to stop.
        if (Cancelled) Downloader->Stop();
    }
    Downloader->Prepare();
    return true;
}

void THtmlAnalyzerThread::DeleteDownloader() {
    std::unique_ptr<TSiteDownloader> downloader;
    {
        std::lock_guard lock(DownloaderMutex);
        downloader = std::move(Downloader);
    }
}

void THtmlAnalyzerThread::ReadVideo(const std::string& url) {
    for (;;) {
        try {
            NotifyMovieFound(ReadMovieInfo(url));
            return;
        } catch (const ESiteDownloaderAccountInformationNeeded& e) {
            // Read again as often as the owner gives an account: its answer rule ends the asking.
            AnsiString userName;
            AnsiString password;
            Downloader->GetAccount(userName, password);
            if (!RequestAccount(e.AccountKey, userName, password)) return;
            Downloader->SetAccount(userName, password);
        }
    }
}

TMovieInfo THtmlAnalyzerThread::ReadMovieInfo(const std::string& url) {
    // The order matters: the first call of a site may load its page and log in.
    TMovieInfo info;
    auto stream = std::make_unique<TMemoryStream>();
    if (Downloader->DownloadThumbnail(stream.get())) {
        info.thumbnail = std::make_shared<TMovieThumbnail>();
        info.thumbnail->LoadFromStream(std::move(stream));
    }
    info.title = ToStdWString(Downloader->GetTitle());
    info.description = ToStdWString(Downloader->GetDescription());
    info.url = url;
    info.isLive = Downloader->IsLive();
    return info;
}

void THtmlAnalyzerThread::NotifyMovieFound(const TMovieInfo& info) {
    CurrentVideo = info;
    Synchronize([this] { DoMovieFound(); });
}

bool THtmlAnalyzerThread::RequestAccount(const AnsiString& accountKey, AnsiString& userName, AnsiString& password) {
    return Account.Request(accountKey, userName, password, [this] { Synchronize([this] { DoAccountNeeded(); }); });
}

void THtmlAnalyzerThread::DoMovieFound() {
    if (OnMovieFound) OnMovieFound(CurrentVideo);
}

void THtmlAnalyzerThread::DoAccountNeeded() { Account.Answer(OnAccountNeeded); }
