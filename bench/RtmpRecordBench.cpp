// Records one live stream of a few Mbit/s at once with the test client (the recorder's RTMP
// session), rtmpdump and ffmpeg, from nginx-rtmp on loopback, several times, and prints the
// stream's bit rate, the CPU time of each (in all and per MiB recorded), its peak memory, and the
// source's media tags its file lacks or holds with other payloads. See docs/benchmarks.md.
//
//     rtmp_bench [runs] [seconds] [video bitrate]      defaults: 5 runs, 75 seconds, 4M
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

// An audio tag of more than 1 byte or a video tag of more than 5, which the recorder keeps, by
// its type and payload.
struct MediaTag {
    std::uint8_t type = 0;
    std::size_t size = 0;
    std::size_t hash = 0;
    bool operator==(const MediaTag&) const = default;
};

std::vector<MediaTag> MediaTags(const FlvFile& file) {
    std::vector<MediaTag> tags;
    for (const FlvTag& tag : file.Tags) {
        if ((tag.Type == 8 && tag.Data.size() > 1) || (tag.Type == 9 && tag.Data.size() > 5)) {
            tags.push_back({tag.Type, tag.Data.size(), std::hash<std::string>{}(tag.Data)});
        }
    }
    return tags;
}

// The source's media tags that the recording lacks, or holds with other payloads, in order.
std::size_t LostTags(const std::vector<MediaTag>& source, const std::vector<MediaTag>& recorded) {
    std::size_t found = 0;
    for (const MediaTag& tag : recorded) {
        if (found < source.size() && tag == source[found]) ++found;
    }
    return source.size() - found;
}

std::uintmax_t FileSize(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

struct Result {
    double cpu = 0;
    double cpuPerMiB = 0;  // milliseconds
    long peakKb = 0;
    std::size_t tags = 0;
    std::size_t lost = 0;
};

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
    if (!RunToEnd({"ffmpeg",   "-nostdin", "-v",       "error",
                   "-f",       "lavfi",    "-i",       "testsrc2=size=1280x720:rate=25:duration=" + seconds,
                   "-f",       "lavfi",    "-i",       "sine=frequency=440:sample_rate=44100:duration=" + seconds,
                   "-c:v",     "libx264",  "-preset",  "veryfast",
                   "-b:v",     bitrate,    "-maxrate", bitrate,
                   "-bufsize", "8M",       "-g",       "50",
                   "-pix_fmt", "yuv420p",  "-c:a",     "libmp3lame",
                   "-b:a",     "128k",     "-f",       "flv",
                   source},
                  folder + "/encode.log")) {
        std::printf("encoding failed, see %s/encode.log\n", folder.c_str());
        return 1;
    }
    const FlvFile sourceFile = ReadFlvFile(source);
    const std::vector<MediaTag> expected = MediaTags(sourceFile);
    double payloadBytes = 0;
    for (const MediaTag& tag : expected) payloadBytes += static_cast<double>(tag.size);
    const auto media = [&](const FlvTag& tag) { return tag.Type == 8 || tag.Type == 9; };
    const auto first = std::find_if(sourceFile.Tags.begin(), sourceFile.Tags.end(), media);
    const auto last = std::find_if(sourceFile.Tags.rbegin(), sourceFile.Tags.rend(), media);
    const double streamSeconds = first == sourceFile.Tags.end() ? 0 : (last->Timestamp - first->Timestamp) / 1000.0;
    std::printf("stream: %.2f Mbit/s of audio and video payload over %.1f s, %zu media tags\n",
                payloadBytes * 8 / streamSeconds / 1e6, streamSeconds, expected.size());

    const std::vector<std::string> names = {"orbitClipRec", "rtmpdump", "ffmpeg"};
    std::map<std::string, std::vector<Result>> results;
    for (int run = 1; run <= runs; ++run) {
        const std::string stream = "bench" + std::to_string(run);
        const std::string url = "rtmp://127.0.0.1:" + nginx.Port4096() + "/live/" + stream;
        const std::string out = folder + "/run" + std::to_string(run);
        platform::MakeFolders(out + "/orbitClipRec");
        const std::map<std::string, std::string> files = {{"orbitClipRec", out + "/orbitClipRec/bench.flv"},
                                                          {"rtmpdump", out + "/rtmpdump.flv"},
                                                          {"ffmpeg", out + "/ffmpeg.flv"}};

        std::map<std::string, std::unique_ptr<BenchProcess>> recorders;
        recorders["orbitClipRec"] =
            std::make_unique<BenchProcess>(std::vector<std::string>{BENCH_RECORDER, "127.0.0.1", nginx.Port4096(),
                                                                    "live", stream, out + "/orbitClipRec"},
                                           out + "/orbitClipRec.log");
        recorders["rtmpdump"] = std::make_unique<BenchProcess>(
            std::vector<std::string>{"rtmpdump", "-q", "-v", "-r", url, "-o", files.at("rtmpdump")},
            out + "/rtmpdump.log");
        recorders["ffmpeg"] =
            std::make_unique<BenchProcess>(std::vector<std::string>{"ffmpeg", "-nostdin", "-v", "error", "-i", url,
                                                                    "-c", "copy", "-f", "flv", files.at("ffmpeg")},
                                           out + "/ffmpeg.log");
        std::this_thread::sleep_for(2s);  // all three play before the stream starts

        std::printf("run %d: publishing ...\n", run);
        std::fflush(stdout);
        RunToEnd({"ffmpeg", "-nostdin", "-v", "error", "-re", "-i", source, "-c", "copy", "-f", "flv", url},
                 out + "/publish.log");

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
            const std::vector<MediaTag> recorded = MediaTags(ReadFlvFile(files.at(name)));
            result.tags = recorded.size();
            result.lost = LostTags(expected, recorded);
            const double mib = static_cast<double>(FileSize(files.at(name))) / 1048576;
            result.cpuPerMiB = mib > 0 ? result.cpu * 1000 / mib : 0;
            results[name].push_back(result);
            std::printf("  %-13s cpu %6.3f s  %6.3f ms/MiB  peak %7ld KiB  media tags %5zu/%zu, lost %zu\n",
                        name.c_str(), result.cpu, result.cpuPerMiB, result.peakKb, result.tags, expected.size(),
                        result.lost);
        }
    }

    std::printf("\nmedians over %d runs of %s s (%s video):\n", runs, seconds.c_str(), bitrate.c_str());
    std::map<std::string, double> medianCpu;
    for (const std::string& name : names) {
        std::vector<double> cpu, perMiB, peak;
        std::size_t lost = 0;
        for (const Result& r : results[name]) {
            cpu.push_back(r.cpu);
            perMiB.push_back(r.cpuPerMiB);
            peak.push_back(static_cast<double>(r.peakKb));
            lost += r.lost;
        }
        medianCpu[name] = Median(cpu);
        std::printf("  %-13s cpu %6.3f s  %6.3f ms/MiB  peak %7.0f KiB  media tags lost or changed in all runs: %zu\n",
                    name.c_str(), medianCpu[name], Median(perMiB), Median(peak), lost);
    }
    std::printf("cpu ratio orbitClipRec/rtmpdump %.2f, orbitClipRec/ffmpeg %.2f\n",
                medianCpu["orbitClipRec"] / medianCpu["rtmpdump"], medianCpu["orbitClipRec"] / medianCpu["ffmpeg"]);
    std::printf("files kept in %s\n", folder.c_str());
    return 0;
}
