// The movie manager's listing of a folder of 1,000 MP4s, each with its ".jpg": RefreshLocalFolder
// on the shown window (every MP4's header boxes read, every thumbnail decoded, the rows made and
// sorted) against ffprobe reading each file's duration, one whole process per file. Prints the
// median time per file of each over several runs, each side going first in turn, their ratio, and
// the main thread's stall while the window lists: the lateness of a 5 ms heartbeat timer (p50, p99,
// the longest, the time late beyond a frame), from just before a listing until just after its rows
// came, and the verdict on it against the stall goal (bench/HeartbeatStall.h): the exit code is 1
// when the goal was missed, 2 when the clips could not be made. The folder is read on a worker; the main thread makes the rows a slice
// at a time.
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/ConfigManager.h"
#include "app/ui/SkinResource.h"
#include "app/ui/devices/FormMovieManager.h"
#include "bench/BenchProcess.h"
#include "bench/HeartbeatStall.h"
#include "bench/Median.h"
#include "bench/Verdicts.h"
#include "platform/gui/QtApplication.h"
#include "platform/gui/QtDispatcher.h"
#include "platform/gui/Timer.h"
#include "platform/thread/MainThread.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFiles = 1000;
constexpr int kRuns = 3;
// ffprobe runs for every file in turn would take minutes a run: it reads an even spread of them.
constexpr int kProbedFiles = 50;

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// Settings and folders of the run's own, never the user's; removed at the end.
struct PrivateFolders {
    fs::path root;

    PrivateFolders() {
        char pattern[] = "/tmp/movie-listing-bench-XXXXXX";
        root = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        fs::create_directory(root / "run");
        fs::permissions(root / "run", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        fs::create_directories(root / "psp");
    }
    ~PrivateFolders() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

std::string Name(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "clip%04d", index);
    return name;
}

// One PSP-ready clip and its thumbnail, copied kFiles times.
bool MakeFolder(const fs::path& root) {
    const fs::path clip = root / "clip.mp4";
    if (!RunToEnd(
            {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=480x272:rate=25:duration=10",
             "-c:v", "libx264", "-profile:v", "baseline", "-pix_fmt", "yuv420p", clip.string()},
            (root / "ffmpeg.log").string())) {
        return false;
    }
    QImage thumbnail(160, 90, QImage::Format_RGB32);
    thumbnail.fill(Qt::darkCyan);
    const fs::path jpg = root / "clip.jpg";
    if (!thumbnail.save(QString::fromStdString(jpg.string()), "JPG")) return false;
    for (int i = 0; i < kFiles; ++i) {
        fs::copy_file(clip, root / "psp" / (Name(i) + ".mp4"));
        fs::copy_file(jpg, root / "psp" / (Name(i) + ".jpg"));
    }
    return true;
}

// Milliseconds per file of the window's listing, until its rows are made.
double ListingPerFile(TMovieManagerForm& form) {
    const Clock::time_point start = Clock::now();
    form.RefreshLocalFolder();
    while (form.LocalFolderPending()) platform::CheckSynchronize(1);
    const double total = Milliseconds(Clock::now() - start);
    if (form.vstLocal->RootNodeCount() != kFiles)
        std::fprintf(stderr, "listed %u rows\n", form.vstLocal->RootNodeCount());
    return total / kFiles;
}

// Milliseconds per file of ffprobe, one process per file.
double ProbePerFile(const fs::path& root) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kProbedFiles; ++i) {
        const fs::path file = root / "psp" / (Name(i * kFiles / kProbedFiles) + ".mp4");
        RunToEnd({"ffprobe", "-v", "error", "-show_entries", "format=duration", file.string()},
                 (root / "ffprobe.out").string());
    }
    return Milliseconds(Clock::now() - start) / kProbedFiles;
}

// The heartbeat's lateness from 200 ms before a listing until 200 ms after its rows came.
Stall MeasureListing(TMovieManagerForm& form) {
    return MeasureHeartbeat([&form](std::function<void()> done) {
        QTimer::singleShot(200, &form, [&form, done] {
            form.RefreshLocalFolder();
            auto* poll = new QTimer(&form);
            QObject::connect(poll, &QTimer::timeout, &form, [&form, poll, done] {
                if (form.LocalFolderPending()) return;
                poll->deleteLater();
                QTimer::singleShot(200, done);
            });
            poll->start(1);
        });
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const PrivateFolders folders;
    platform::QtApplication application(argc, argv);
    platform::QtDispatcher dispatcher;
    SkinResource.Load();
    TConfigManager& config = *GetConfigManager();
    config.LoadSettings();
    config.Config.Dirs.Psp = (folders.root / "psp").string() + "/";
    if (!MakeFolder(folders.root)) {
        std::fprintf(stderr, "the clips could not be made\n");
        return kCouldNotMeasure;
    }

    FormPtr<TMovieManagerForm> form = MakeForm<TMovieManagerForm>(nullptr);
    form->tmTick->SetEnabled(false);
    form->show();
    QCoreApplication::processEvents();
    ListingPerFile(*form);  // warm the cache
    ProbePerFile(folders.root);

    std::vector<double> ours, theirs;
    for (int run = 0; run < kRuns; ++run) {
        if (run % 2 == 0) {
            ours.push_back(ListingPerFile(*form));
            theirs.push_back(ProbePerFile(folders.root));
        } else {
            theirs.push_back(ProbePerFile(folders.root));
            ours.push_back(ListingPerFile(*form));
        }
    }
    const double ourMedian = Median(ours), theirMedian = Median(theirs);
    std::printf("files: %d MP4s with a .jpg each; runs: %d (ffprobe on %d of the files a run)\n", kFiles, kRuns,
                kProbedFiles);
    std::printf("RefreshLocalFolder: median %.3f ms a file (%.0f ms the folder)\n", ourMedian, ourMedian * kFiles);
    std::printf("ffprobe -show_entries format=duration, a process a file: median %.3f ms a file\n", theirMedian);
    std::printf("ratio ffprobe / RefreshLocalFolder: %.1f (above 1: the listing is faster)\n", theirMedian / ourMedian);

    std::vector<Stall> listings, idle;
    for (int run = 0; run < kRuns; ++run) {
        listings.push_back(MeasureListing(*form));
        if (form->vstLocal->RootNodeCount() != kFiles)
            std::fprintf(stderr, "listed %u rows\n", form->vstLocal->RootNodeCount());
        idle.push_back(Idle(listings.back().seconds));
    }
    std::printf("lateness of a %d ms heartbeat on the main thread around a listing, %d runs pooled:\n", kHeartbeatMs,
                kRuns);
    Print("idle main thread", Pool(idle));
    Print("RefreshLocalFolder", Pool(listings));
    return PrintStallVerdict("RefreshLocalFolder", Pool(listings)) ? kAllMet : kMissed;
}
