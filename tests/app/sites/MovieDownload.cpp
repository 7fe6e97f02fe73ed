// Downloads the video of one page URL into a folder the way a task does, and prints what the
// thread reports:
//
//     movie_download <page URL> <absolute folder>
//
// Lines: "log: <text>" per log line, "progress: <done>/<total>" per progress event, then
// "failed: 0|1", "cancelled: 0|1", "title: ...", "note: ..." and "file: <path>" (empty when none).
// Exit code 0 when a file was received, 1 when not, 2 for wrong arguments. Site hosts are routed
// by the host-override table (ORBITCLIP3_HOST_OVERRIDES), so tests point it at a fixture server.
#include <cstdio>
#include <string>

#include "app/foundation/ConfigManager.h"
#include "app/sites/SiteRegistrations.h"
#include "app/sites/ThreadMovieDownloader.h"
#include "platform/text/Encoding.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: movie_download <page URL> <absolute folder>\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const TSiteRegistrations sites;
    GetConfigManager()->LoadSettings();

    auto thread = MakeThread<TMovieDownloaderThread>(true, platform::Utf8ToWide(argv[2]), argv[1]);
    thread->OnLog = [](const AnsiString& text) { std::printf("log: %s\n", text.c_str()); };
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
