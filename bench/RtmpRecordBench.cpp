// Records one live stream of a few Mbit/s at once with the test client (the recorder's RTMP
// session), rtmpdump and ffmpeg, from nginx-rtmp on loopback, several times, and prints the CPU
// time and peak memory of each and the media tags each file holds. See docs/benchmarks.md.
//
//     rtmp_bench [runs] [seconds] [video bitrate]      defaults: 5 runs, 75 seconds, 4M
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/Median.h"
#include "platform/fs/FileTree.h"
#include "tests/recorder/FlvFile.h"
#include "tests/recorder/NginxRtmpPeer.h"

namespace {

using namespace std::chrono_literals;

struct Result {
    double cpu = 0;
    long peakKb = 0;
    std::size_t audio = 0;
    std::size_t video = 0;
};

// Audio tags of more than 1 byte and video tags of more than 5: what the recorder keeps.
void CountTags(const std::string& path, Result& result) {
    const FlvFile file = ReadFlvFile(path);
    result.audio = TagsOfType(file, 8, 1).size();
    result.video = TagsOfType(file, 9, 5).size();
}

}  // namespace

int main(int argc, char* argv[]) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::string seconds = argc > 2 ? argv[2] : "75";
    const std::string bitrate = argc > 3 ? argv[3] : "4M";

    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/rtmp-bench.XXXXXX";
    if (!mkdtemp(folder.data())) return 1;
    std::printf("working in %s\n", folder.c_str());

    NginxRtmpPeer nginx(folder);
    if (!nginx.Ready()) {
        std::printf("nginx did not start:\n%s", nginx.ErrorLog().c_str());
        return 1;
    }
    const std::string source = nginx.MediaFolder() + "/source.flv";
    std::printf("encoding %s s of 1280x720 H.264 at %s and MP3 ...\n", seconds.c_str(), bitrate.c_str());
    if (!RunToEnd({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=" + seconds,
              "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" + seconds, "-c:v", "libx264",
              "-preset", "veryfast", "-b:v", bitrate, "-maxrate", bitrate, "-bufsize", "8M", "-g", "50", "-pix_fmt",
              "yuv420p", "-c:a", "libmp3lame", "-b:a", "128k", "-f", "flv", source},
             folder + "/encode.log")) {
        std::printf("encoding failed, see %s/encode.log\n", folder.c_str());
        return 1;
    }
    Result expected;
    CountTags(source, expected);

    const std::vector<std::string> names = {"orbitClipRec", "rtmpdump", "ffmpeg"};
    std::map<std::string, std::vector<Result>> results;
    for (int run = 1; run <= runs; ++run) {
        const std::string stream = "bench" + std::to_string(run);
        const std::string url = "rtmp://127.0.0.1:" + nginx.Port4096() + "/live/" + stream;
        const std::string out = folder + "/run" + std::to_string(run);
        platform::MakeFolders(out + "/orbitClipRec");
        const std::map<std::string, std::string> files = {
            {"orbitClipRec", out + "/orbitClipRec/bench.flv"}, {"rtmpdump", out + "/rtmpdump.flv"}, {"ffmpeg", out + "/ffmpeg.flv"}};

        std::map<std::string, std::unique_ptr<BenchProcess>> recorders;
        recorders["orbitClipRec"] = std::make_unique<BenchProcess>(
            std::vector<std::string>{BENCH_RECORDER, "127.0.0.1", nginx.Port4096(), "live", stream, out + "/orbitClipRec"},
            out + "/orbitClipRec.log");
        recorders["rtmpdump"] = std::make_unique<BenchProcess>(
            std::vector<std::string>{"rtmpdump", "-q", "-v", "-r", url, "-o", files.at("rtmpdump")}, out + "/rtmpdump.log");
        recorders["ffmpeg"] = std::make_unique<BenchProcess>(
            std::vector<std::string>{"ffmpeg", "-nostdin", "-v", "error", "-i", url, "-c", "copy", "-f", "flv", files.at("ffmpeg")},
            out + "/ffmpeg.log");
        std::this_thread::sleep_for(2s);  // all three play before the stream starts

        std::printf("run %d: publishing ...\n", run);
        std::fflush(stdout);
        RunToEnd({"ffmpeg", "-nostdin", "-v", "error", "-re", "-i", source, "-c", "copy", "-f", "flv", url}, out + "/publish.log");

        // The recorder ends on the server's end of the stream; the others are told to stop.
        recorders["orbitClipRec"]->Wait(10s);
        recorders["ffmpeg"]->Wait(5s);
        for (auto& [name, process] : recorders) {
            process->Signal(SIGINT);
            if (!process->Wait(10s)) {
                process->Signal(SIGKILL);
                process->Wait(10s);
            }
        }
        for (const std::string& name : names) {
            Result result;
            result.cpu = recorders[name]->CpuSeconds();
            result.peakKb = recorders[name]->PeakKilobytes();
            CountTags(files.at(name), result);
            results[name].push_back(result);
            std::printf("  %-13s cpu %6.3f s  peak %7ld KiB  audio %5zu/%zu  video %5zu/%zu\n", name.c_str(), result.cpu,
                        result.peakKb, result.audio, expected.audio, result.video, expected.video);
        }
    }

    std::printf("\nmedians over %d runs of %s s (%s video):\n", runs, seconds.c_str(), bitrate.c_str());
    std::map<std::string, double> medianCpu;
    for (const std::string& name : names) {
        std::vector<double> cpu, peak;
        std::size_t lost = 0;
        for (const Result& r : results[name]) {
            cpu.push_back(r.cpu);
            peak.push_back(static_cast<double>(r.peakKb));
            lost += (expected.audio - std::min(expected.audio, r.audio)) + (expected.video - std::min(expected.video, r.video));
        }
        medianCpu[name] = Median(cpu);
        std::printf("  %-13s cpu %6.3f s  peak %7.0f KiB  media tags lost in all runs: %zu\n", name.c_str(), medianCpu[name],
                    Median(peak), lost);
    }
    std::printf("cpu ratio orbitClipRec/rtmpdump %.2f, orbitClipRec/ffmpeg %.2f\n",
                medianCpu["orbitClipRec"] / medianCpu["rtmpdump"], medianCpu["orbitClipRec"] / medianCpu["ffmpeg"]);
    std::printf("files kept in %s\n", folder.c_str());
    return 0;
}
