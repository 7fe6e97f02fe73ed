// Downloads the video of one page URL into a folder the way a task does, and prints what the
// thread reports:
//
//     movie_download [--auto-login <mode>] [--answer-account] <page URL> <absolute folder>
//
// With --auto-login the sites' log-in of that mode (0 flagged accounts, 1 niconico, 2 mixi) runs
// first with the stored accounts, and the download waits for it. With --answer-account a site
// that asks for an account gets the stored one of the key it asks for, as the page analysis
// answers; without it, the thread asks nobody, as in a task.
//
// Lines: "log: <text>" per log line, "progress: <done>/<total>" per progress event, then
// "failed: 0|1", "cancelled: 0|1", "title: ...", "note: ..." and "file: <path>" (empty when none).
// Exit code 0 when a file was received, 1 when not, 2 for wrong arguments. Site hosts are routed
// by the host-override table (ORBITCLIP3_HOST_OVERRIDES), so tests point it at a fixture server;
// MOVIE_DOWNLOAD_CA_PEM may hold the authority (PEM text) that such a server's HTTPS certificate
// comes from, trusted in place of the system's.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/ConfigManager.h"
#include "app/sites/SiteRegistrations.h"
#include "app/sites/ThreadAutoLogin.h"
#include "app/sites/ThreadMovieDownloader.h"
#include "platform/http/HttpTransfer.h"
#include "platform/text/Encoding.h"
#include "platform/text/Number.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: movie_download [--auto-login <mode>] [--answer-account] <page URL> <absolute folder>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::optional<int> autoLogin;
    bool answerAccount = false;
    while (!args.empty() && args[0].starts_with("--")) {
        if (args[0] == "--auto-login" && !autoLogin && args.size() > 1) {
            autoLogin = platform::ParseNumber<int>(args[1]);
            if (!autoLogin) return Usage();
            args.erase(args.begin(), args.begin() + 2);
        } else if (args[0] == "--answer-account" && !answerAccount) {
            answerAccount = true;
            args.erase(args.begin());
        } else {
            return Usage();
        }
    }
    if (args.size() != 2) return Usage();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (const char* authority = std::getenv("MOVIE_DOWNLOAD_CA_PEM"))
        platform::TrustCertificateAuthorityForTesting(authority);
    const TSiteRegistrations sites;
    GetConfigManager()->LoadSettings();

    if (autoLogin) {
        // As the live-recording thread does: the log-in ends before the download starts.
        auto login = MakeThread<TAutoLoginThread>(*autoLogin);
        login->Start();
        login->WaitFor();
    }

    auto thread = MakeThread<TMovieDownloaderThread>(true, platform::Utf8ToWide(args[1]), args[0]);
    thread->OnLog = [](const AnsiString& text) { std::printf("log: %s\n", text.c_str()); };
    if (answerAccount) {
        // On the main thread, where the settings live.
        thread->OnAccountNeeded = [](AnsiString accountKey, AnsiString& userName, AnsiString& password, bool& ok) {
            ok = GetConfigManager()->GetAccount(accountKey, userName, password);
        };
    }
    thread->OnProgress = [](std::int64_t done, std::int64_t total) {
        std::printf("progress: %lld/%lld\n", static_cast<long long>(done), static_cast<long long>(total));
    };
    thread->Start();
    // WaitFor runs the thread's events on this, the main thread.
    thread->WaitFor();

    const TDownloadedFileInfo& info = thread->FileInfo;
    const bool received = !thread->Failed && !thread->Cancelled && !info.FullPath.empty();
    std::printf("failed: %d\ncancelled: %d\n", thread->Failed ? 1 : 0, thread->Cancelled ? 1 : 0);
    std::printf("title: %s\n", platform::WideToUtf8(info.Title).c_str());
    std::printf("note: %s\n", platform::WideToUtf8(info.Note).c_str());
    std::printf("file: %s\n", platform::WideToUtf8(info.FullPath).c_str());
    return received ? 0 : 1;
}
