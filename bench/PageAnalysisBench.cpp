// How long the main thread stalls while a page is analysed: a page with many embedded YouTube
// players, whose thumbnails come from a slow server, is analysed by THtmlAnalyzerThread while a
// 5 ms heartbeat timer runs on the main thread; the heartbeat's lateness is the stall. The peer is
// the design that decodes each picture on the main thread when it arrives there (as a picture
// decoded lazily at its first drawing is), measured the same way; the baseline that stalls is the
// owner without the thread, which reads and parses the page and reads every candidate on the main
// thread; an idle main thread gives the floor. Against the tests' fixture web server in the same process. Not part of the tests;
// see docs/benchmarks.md.
//
//     page_analysis_bench [--players N] [--runs N]

#include <unistd.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/browser/ThreadHtmlAnalyzer.h"
#include "app/sites/SiteRegistrations.h"
#include "bench/HeartbeatStall.h"
#include "bench/OptionPairs.h"
#include "bench/Verdicts.h"
#include "platform/gui/QtDispatcher.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/HostOverrideScope.h"

namespace {

namespace fs = std::filesystem;

// The benchmark's own folder, removed on every way out.
struct ScratchHome {
    fs::path path;
    ~ScratchHome() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

constexpr int kPictureWidth = 480;
constexpr int kPictureHeight = 360;
constexpr int kThumbnailChunks = 4;
constexpr int kChunkIntervalMs = 20;

// A photo-like JPEG: noise does not compress, so decoding it costs what a real thumbnail costs.
std::string NoisyJpeg() {
    QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) line[x] = random() | 0xff000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 90)) throw std::runtime_error("no JPEG writer");
    return bytes.toStdString();
}

// One analysis of `page`; `onVideo` is the owner's handler.
Stall Analyze(const std::string& page, const std::function<void(const TMovieInfo&)>& onVideo) {
    int videos = 0;
    double handlerMs = 0;
    Stall stall = MeasureHeartbeat([&](std::function<void()> done) {
        auto* thread = NewThread<THtmlAnalyzerThread>();
        thread->OnMovieFound = [&videos, &handlerMs, onVideo](const TMovieInfo& info) {
            QElapsedTimer handler;
            handler.start();
            ++videos;
            onVideo(info);
            handlerMs += static_cast<double>(handler.nsecsElapsed()) / 1e6;
        };
        thread->OnTerminate = [done](TThread*) { done(); };
        thread->SetUrl(AnsiString(page));
        thread->Start();
    });
    stall.videos = videos;
    stall.handlerMs = handlerMs;
    return stall;
}

// The owner without the thread: the whole analysis (the page read and parsed, every candidate
// read with its thumbnail) runs on the main thread, as one call from the event loop.
class AnalysisOnMainThread : public THtmlAnalyzerThread {
public:
    using THtmlAnalyzerThread::Run;
};

Stall AnalyzeOnMainThread(const std::string& page, const std::function<void(const TMovieInfo&)>& onVideo) {
    int videos = 0;
    double handlerMs = 0;
    Stall stall = MeasureHeartbeat([&](std::function<void()> done) {
        QTimer::singleShot(kHeartbeatMs * 4, [&, done] {
            AnalysisOnMainThread analysis;  // never started: it runs here
            analysis.OnMovieFound = [&videos, &handlerMs, onVideo](const TMovieInfo& info) {
                QElapsedTimer handler;
                handler.start();
                ++videos;
                onVideo(info);
                handlerMs += static_cast<double>(handler.nsecsElapsed()) / 1e6;
            };
            analysis.SetUrl(AnsiString(page));
            analysis.Run();
            // A few beats after it, so that the late beat is counted.
            QTimer::singleShot(kHeartbeatMs * 4, done);
        });
    });
    stall.videos = videos;
    stall.handlerMs = handlerMs;
    return stall;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        int players = 50;
        int runs = 3;
        const char* const usage = "usage: page_analysis_bench [--players N] [--runs N], each at least 1";
        for (const auto& [name, value] : OptionPairs(argc, argv, usage)) {
            if (name == "--players") players = IntegerOption(value, usage);
            else if (name == "--runs") runs = IntegerOption(value, usage);
            else throw std::runtime_error(usage);
        }
        if (players < 1 || runs < 1) throw std::runtime_error(usage);

        // Settings folders of its own: the user's cookies and settings are never touched.
        const char* tmp = std::getenv("TMPDIR");
        const ScratchHome home{fs::path(tmp && *tmp ? tmp : "/tmp") /
                               ("page-analysis-bench-" + std::to_string(getpid()))};
        fs::create_directories(home.path);
        setenv("XDG_DATA_HOME", (home.path / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home.path / "config").c_str(), 1);
        unsetenv("ORBITCLIP3_TRACE_FILE");

        QCoreApplication application(argc, argv);
        const platform::QtDispatcher dispatcher;
        FixtureWebServer web;
        HostOverrideScope routes(web.Routes());
        const TSiteRegistrations sites;

        const std::string picture = NoisyJpeg();
        std::string page = "<html><body>";
        for (int i = 0; i < players; ++i) {
            const std::string id = "bench" + std::to_string(i);
            page += "<p><embed src=\"http://www.youtube.com/v/" + id + "\" type=\"x-flash\"></p>\n";
            FixtureAnswer slow = FixtureAnswer::Text(picture, 200, "image/jpeg");
            slow.chunk = picture.size() / kThumbnailChunks + 1;
            slow.interval = std::chrono::milliseconds(kChunkIntervalMs);
            web.Script("img.youtube.com", "/vi/" + id + "/default.jpg", slow);
        }
        web.Script("www.example.test", "/players.html", FixtureAnswer::Text(page));
        const std::string url = "http://www.example.test/players.html";

        // The browser tab keeps every record; the peer decodes the picture where it arrives.
        std::vector<TMovieInfo> kept;
        const auto keep = [&kept](const TMovieInfo& info) { kept.push_back(info); };
        const auto decodeHere = [&kept, &picture](const TMovieInfo& info) {
            kept.push_back(info);
            const QImage image = QImage::fromData(QByteArray::fromRawData(picture.data(), picture.size()));
            if (image.isNull()) throw std::runtime_error("the peer could not decode the picture");
        };

        Analyze(url, keep);  // warms the connections, the sites and the JPEG reader
        std::vector<Stall> idle;
        std::vector<Stall> ours;
        std::vector<Stall> peer;
        std::vector<Stall> withoutThread;
        for (int run = 0; run < runs; ++run) {
            kept.clear();
            ours.push_back(Analyze(url, keep));
            for (const TMovieInfo& video : kept) {
                if (!video.thumbnail || video.thumbnail->GetImage().size() != QSize(kPictureWidth, kPictureHeight)) {
                    throw std::runtime_error("a thumbnail did not arrive decoded");
                }
            }
            kept.clear();
            peer.push_back(Analyze(url, decodeHere));
            kept.clear();
            withoutThread.push_back(AnalyzeOnMainThread(url, keep));
            if (kept.size() != static_cast<std::size_t>(ours.back().videos))
                throw std::runtime_error("the analyses found other videos");
            idle.push_back(Idle(ours.back().seconds));
        }

        const Stall pooledOurs = Pool(ours);
        const Stall pooledPeer = Pool(peer);
        std::printf("a page of %d players, each thumbnail %dx%d (%zu bytes) sent in %d chunks %d ms apart;\n", players,
                    kPictureWidth, kPictureHeight, picture.size(), kThumbnailChunks, kChunkIntervalMs);
        std::printf("lateness of a %d ms heartbeat on the main thread, %d runs pooled:\n", kHeartbeatMs, runs);
        Print("idle main thread", Pool(idle));
        Print("THtmlAnalyzerThread (decoded on the worker)", pooledOurs);
        Print("peer: decoded on the main thread", pooledPeer);
        const Stall pooledWithout = Pool(withoutThread);
        Print("baseline: analysed on the main thread", pooledWithout);
        std::printf("whole analysis (ours): %.1f ms per run\n", pooledOurs.seconds * 1000 / runs);
        std::printf("ratio peer / ours: p99 %.2f, max %.2f, main-thread time per video %.1f\n",
                    pooledPeer.Percentile(0.99) / std::max(pooledOurs.Percentile(0.99), 0.001),
                    pooledPeer.Max() / std::max(pooledOurs.Max(), 0.001),
                    pooledPeer.handlerMs / std::max(pooledOurs.handlerMs, 0.001));
        std::printf(
            "ratio baseline / ours: p99 %.1f, max %.1f, beyond %.0f ms in all %.1f ms against %.1f ms "
            "(the baseline misses the goal: %s)\n",
            pooledWithout.Percentile(0.99) / std::max(pooledOurs.Percentile(0.99), 0.001),
            pooledWithout.Max() / std::max(pooledOurs.Max(), 0.001), kFrameMs, pooledWithout.LateBeyondFrame(),
            pooledOurs.LateBeyondFrame(), StallGoalMet(pooledWithout) ? "no, the comparison shows nothing" : "yes");
        return PrintStallVerdict("THtmlAnalyzerThread", pooledOurs) ? kAllMet : kMissed;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "page_analysis_bench: %s\n", e.what());
        return kCouldNotMeasure;
    }
}
