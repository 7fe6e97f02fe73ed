// The shipped orbitClipRec against rtmpdump and ffmpeg. The recorder runs from the build's program
// folder as the task engine starts it: a niconico live page of the fixture web (its player status,
// the log-in cookie, the comment server), the stream from nginx-rtmp, the main program's mutex
// held. All three record one live stream at once; each run another of them starts first. Per bit
// rate and side it prints the CPU time in all, up to the first media tag in the file (start-up)
// and per MiB after it (steady state), the peak resident memory, and whether the recording holds
// every media tag of the source, in order, with nothing extra: a verdict for orbitClipRec's
// recordings, the peers' shown beside. Before that it times a start that ends at once on a bad
// argument against `rtmpdump --help`. Every rate is recorded from two sources, a test pattern and
// noise, whose ratios differ. `--cut-recordings K` cuts K KiB off the end of each of
// orbitClipRec's recordings before they are judged, as a recorder that lost the stream's end would
// leave them. See docs/benchmarks.md.
//
//     rtmp_bench [--runs N] [--seconds S] [--rates 4M,12M,30M] [--sources pattern,noise] [--starts N]
//                [--cut-recordings K]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/FlvMediaTags.h"
#include "bench/LoadAverage.h"
#include "bench/Median.h"
#include "bench/OptionPairs.h"
#include "bench/PrivateFolders.h"
#include "bench/Verdicts.h"
#include "common/MutexNames.h"
#include "platform/fs/FileContent.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/text/Encoding.h"
#include "tests/recorder/CommentServer.h"
#include "tests/recorder/NginxRtmpPeer.h"
#include "tests/recorder/NicoLiveService.h"
#include "tests/recorder/Utf16Le.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/HostOverrideScope.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::vector<std::string> kSides = {"orbitClipRec", "rtmpdump", "ffmpeg"};
constexpr double kMiB = 1048576;
constexpr int kClipSeconds = 10;  // encoded once per rate, then copied in a loop to the stream's length
constexpr double kRtmpdumpGoal = 0.8;
constexpr double kFfmpegGoal = 0.5;
constexpr double kStartGoal = 1.5;
constexpr const char* kTotalGoalRate = "12M";

// The picture the H.264 stream is encoded from. The steady-state ratio depends on it: noise fills
// every frame to the rate, the test pattern leaves much of it to filler.
struct SourceKind {
    std::string name;
    std::vector<std::string> input;  // ffmpeg's options for the 1280x720 25 fps picture
};

const std::vector<SourceKind> kSourceKinds = {
    {"pattern", {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25"}},
    {"noise",
     {"-f", "rawvideo", "-pix_fmt", "yuv420p", "-video_size", "1280x720", "-framerate", "25", "-i", "/dev/urandom"}},
};

struct Options {
    int runs = 3;
    int seconds = 120;
    std::vector<std::string> rates = {"4M", "12M", "30M"};
    std::vector<SourceKind> sources = kSourceKinds;
    int starts = 30;
    int cutKiB = 0;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    const char* const usage =
        "usage: rtmp_bench [--runs N] [--seconds S] [--rates 4M,12M,30M] [--sources pattern,noise] [--starts N] "
        "[--cut-recordings K]";
    for (const auto& [name, value] : OptionPairs(argc, argv, usage)) {
        if (name == "--runs") options.runs = IntegerOption(value, usage);
        else if (name == "--seconds") options.seconds = IntegerOption(value, usage);
        else if (name == "--starts") options.starts = IntegerOption(value, usage);
        else if (name == "--cut-recordings") options.cutKiB = IntegerOption(value, usage);
        else if (name == "--rates") {
            options.rates.clear();
            std::istringstream list(value);
            for (std::string rate; std::getline(list, rate, ',');) options.rates.push_back(rate);
        } else if (name == "--sources") {
            options.sources.clear();
            std::istringstream list(value);
            for (std::string source; std::getline(list, source, ',');) {
                const auto kind = std::find_if(kSourceKinds.begin(), kSourceKinds.end(),
                                               [&](const SourceKind& known) { return known.name == source; });
                if (kind == kSourceKinds.end()) throw std::runtime_error("unknown source " + source);
                options.sources.push_back(*kind);
            }
        } else {
            throw std::runtime_error("unknown option " + name);
        }
    }
    if (options.runs < 1 || options.seconds < kClipSeconds || options.rates.empty() || options.sources.empty() ||
        options.starts < 1 || options.cutKiB < 0) {
        throw std::runtime_error(
            "runs and starts must be positive, seconds at least 10, rates and sources not empty, the cut not "
            "negative");
    }
    return options;
}

std::uint64_t FileSize(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
}

// What one side did in one run.
struct Sample {
    double cpu = 0;        // seconds, the whole run
    double startCpu = 0;   // seconds, up to the first media tag in the file
    double cpuPerMiB = 0;  // milliseconds per MiB written after the first media tag
    long peakKb = 0;
    TagComparison tags;
};

// One side recording: its program, its file, and when the file first held a media tag.
struct Recording {
    std::string name;
    std::string file;
    std::unique_ptr<BenchProcess> process;
    std::atomic<bool> firstSeen{false};
    double firstCpu = 0;
    std::uint64_t firstEnd = 0;
};

// Notes the CPU time of each program when its file first holds a media tag, until `stop`.
void WatchFirstTags(std::vector<std::unique_ptr<Recording>>& recordings, const std::atomic<bool>& stop) {
    while (!stop) {
        for (auto& recording : recordings) {
            if (recording->firstSeen || recording->process->Ended()) continue;
            const std::uint64_t end = FirstMediaTagEnd(recording->file);
            if (end == 0) continue;
            recording->firstCpu = recording->process->RunningCpuSeconds();
            recording->firstEnd = end;
            recording->firstSeen = true;
        }
        std::this_thread::sleep_for(5ms);
    }
}

// The recorder's Unicode log holds a line that starts with `text`.
bool LogHasLine(const std::string& log, const std::string& text) {
    const std::wstring wanted = platform::Utf8ToWide(text);
    for (const std::wstring& line : Utf16Lines(platform::ReadFileContent(log).value_or(""))) {
        if (line.starts_with(wanted)) return true;
    }
    return false;
}

// nginx, the fixture web with niconico live's API, the comment server and the routes to them.
class LiveService {
public:
    LiveService(const std::string& folder, int sessions)
        : nginx_(folder), comments_(KeepComments(), sessions), routes_(Routes()) {
        if (!nginx_.Ready()) throw std::runtime_error("nginx did not start:\n" + nginx_.ErrorLog());
        nicotest::StoreSessionCookie();
    }

    std::string MediaFolder() const { return nginx_.MediaFolder(); }
    std::string StreamUrl(const std::string& stream) const {
        return "rtmp://127.0.0.1:" + nginx_.Port4096() + "/live/" + stream;
    }

    // The live page's player status names `stream` from now on.
    void Broadcast(const std::string& stream) {
        nicotest::Broadcast broadcast;
        broadcast.title = "bench";
        broadcast.mainContent = std::string("rtmp:rtmp://") + nicotest::kRtmpHost + ":1935/live," + stream;
        nicotest::ServeLiveApi(web_, nicotest::PlayerStatusXml(broadcast));
    }

private:
    // A comment server that answers the live request and stays until the recorder leaves.
    static CommentServer::Script KeepComments() {
        return [](CommentConnection& connection) -> boost::asio::awaitable<void> {
            co_await connection.ReadRequest();
            co_await connection.Send(nicotest::ThreadMessage("last_res=\"0\""));
            co_await connection.WaitForClose(std::chrono::hours(1));
        };
    }

    std::vector<std::string> Routes() const {
        std::vector<std::string> routes = {std::string(nicotest::kRtmpHost) + ":1935=127.0.0.1:" + nginx_.Port4096(),
                                           std::string(nicotest::kCommentHost) + ":2805=127.0.0.1:" + comments_.Port()};
        for (const std::string& route : web_.Routes()) routes.push_back(route);
        return routes;
    }

    NginxRtmpPeer nginx_;
    FixtureWebServer web_;
    CommentServer comments_;
    HostOverrideScope routes_;
};

// The source stream of one rate: 1280x720 H.264 of the kind's picture at a constant bit rate (filler
// included) with a key frame every 2 s, and 128 kb/s MP3, looped from a short clip.
std::string MakeSource(const std::string& folder, const std::string& rate, const SourceKind& kind, int seconds) {
    const std::string clip = folder + "/clip-" + rate + "-" + kind.name + ".flv";
    const std::string source = folder + "/source-" + rate + "-" + kind.name + ".flv";
    const std::string log = folder + "/encode.log";
    const std::string duration = std::to_string(kClipSeconds);
    std::vector<std::string> encode = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    encode.insert(encode.end(), kind.input.begin(), kind.input.end());
    // The options in groups, a line each.
    // clang-format off
    encode.insert(encode.end(), {
        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
        "-t", duration,
        "-c:v", "libx264", "-preset", "veryfast",
        "-b:v", rate, "-minrate", rate, "-maxrate", rate, "-bufsize", rate, "-x264-params", "nal-hrd=cbr",
        "-g", "50", "-pix_fmt", "yuv420p",
        "-c:a", "libmp3lame", "-b:a", "128k",
        "-f", "flv", clip});
    if (!RunToEnd(encode, log) ||
        !RunToEnd({"ffmpeg", "-nostdin", "-v", "error", "-y", "-stream_loop", "-1", "-i", clip, "-c", "copy", "-t",
                   std::to_string(seconds), "-f", "flv", source},
                  log)) {
        // clang-format on
        throw std::runtime_error("ffmpeg could not make the stream:\n" + platform::ReadFileContent(log).value_or(""));
    }
    fs::remove(clip);
    return source;
}

std::unique_ptr<Recording> StartRecording(const std::string& name, const std::string& folder, const std::string& url) {
    auto recording = std::make_unique<Recording>();
    recording->name = name;
    const std::string log = folder + "/" + name + ".log";
    if (name == "orbitClipRec") {
        const std::string output = folder + "/orbitClipRec";
        fs::create_directories(output);
        recording->file = output + "/bench.flv";
        recording->process = std::make_unique<BenchProcess>(
            std::vector<std::string>{BENCH_RECORDER, "--unicode-log", "--output-dir", output, nicotest::kWatchUrl},
            log);
    } else if (name == "rtmpdump") {
        recording->file = folder + "/rtmpdump.flv";
        recording->process = std::make_unique<BenchProcess>(
            std::vector<std::string>{"rtmpdump", "-q", "-v", "-r", url, "-o", recording->file}, log);
    } else {
        recording->file = folder + "/ffmpeg.flv";
        recording->process =
            std::make_unique<BenchProcess>(std::vector<std::string>{"ffmpeg", "-nostdin", "-v", "error", "-i", url,
                                                                    "-c", "copy", "-f", "flv", recording->file},
                                           log);
    }
    return recording;
}

// One run: the three record the stream from its start, starting in the order `first` begins.
// `cutKiB` is cut off the end of orbitClipRec's recording before it is compared.
std::map<std::string, Sample> RecordOnce(LiveService& service, const std::string& source,
                                         const std::vector<MediaTag>& expected, const std::string& folder,
                                         const std::string& stream, std::size_t first, int cutKiB) {
    fs::create_directories(folder);
    service.Broadcast(stream);
    const std::string url = service.StreamUrl(stream);
    std::vector<std::unique_ptr<Recording>> recordings;
    for (std::size_t i = 0; i < kSides.size(); ++i) {
        recordings.push_back(StartRecording(kSides[(first + i) % kSides.size()], folder, url));
    }
    Recording& recorder =
        **std::find_if(recordings.begin(), recordings.end(), [](const auto& r) { return r->name == "orbitClipRec"; });
    const std::string recorderLog = folder + "/orbitClipRec.log";
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!LogHasLine(recorderLog, ">> play:")) {
        // The wait for its end is the pause between two looks at the log.
        if (recorder.process->Wait(20ms) || std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("orbitClipRec did not start playing; its log is " + recorderLog);
        }
    }
    std::this_thread::sleep_for(2s);  // rtmpdump and ffmpeg, which need no web request, play by now

    std::atomic<bool> stop{false};
    std::thread watcher([&] { WatchFirstTags(recordings, stop); });
    const bool published =
        RunToEnd({"ffmpeg", "-nostdin", "-v", "error", "-re", "-i", source, "-c", "copy", "-f", "flv", url},
                 folder + "/publish.log");
    // The recorder ends on the stream's end by itself; the others are told to stop.
    recorder.process->Wait(15s);
    for (auto& recording : recordings) {
        if (recording->name == "ffmpeg") recording->process->Wait(5s);
    }
    for (auto& recording : recordings) {
        recording->process->Signal(SIGINT);
        if (!recording->process->Wait(10s)) {
            recording->process->Signal(SIGKILL);
            recording->process->Wait(10s);
        }
    }
    stop = true;
    watcher.join();
    if (!published) throw std::runtime_error("publishing failed; see " + folder + "/publish.log");

    std::map<std::string, Sample> samples;
    for (const auto& recording : recordings) {
        Sample sample;
        sample.cpu = recording->process->CpuSeconds();
        sample.peakKb = recording->process->PeakKilobytes();
        const std::uint64_t size = FileSize(recording->file);
        if (recording->firstSeen) {
            sample.startCpu = recording->firstCpu;
            const double mib = static_cast<double>(size - recording->firstEnd) / kMiB;
            sample.cpuPerMiB = mib > 0 ? (sample.cpu - recording->firstCpu) * 1000 / mib : 0;
        }
        if (recording.get() == &recorder && cutKiB > 0) {
            const std::uint64_t cut = static_cast<std::uint64_t>(cutKiB) * 1024;
            fs::resize_file(recording->file, size > cut ? size - cut : 0);
        }
        sample.tags = CompareMediaTags(expected, ReadMediaTags(recording->file));
        samples[recording->name] = sample;
    }
    fs::remove_all(folder);  // the recordings of a high rate take GBs
    return samples;
}

// How one side's recordings compared with their sources, over every run.
struct RecordingTally {
    int runs = 0;
    int exact = 0;
    std::size_t sourceTags = 0;  // of the runs that were not exact, as the lost and extra tags
    std::size_t lost = 0;
    std::size_t extra = 0;

    void Add(const TagComparison& tags, std::size_t expected) {
        ++runs;
        if (tags.Exact() && tags.matched == expected) {
            ++exact;
            return;
        }
        sourceTags += expected;
        lost += tags.lost;
        extra += tags.extra;
    }
    bool AllExact() const { return exact == runs; }
    std::string Text() const {
        std::string text = "exact in " + std::to_string(exact) + " of " + std::to_string(runs);
        if (AllExact()) return text;
        return text + ", the others " + std::to_string(lost) + " of " + std::to_string(sourceTags) +
               " media tags lost or changed, " + std::to_string(extra) + " extra";
    }
};

std::string TagText(const TagComparison& tags, std::size_t expected) {
    if (tags.Exact()) return "all " + std::to_string(expected) + " in order, nothing extra";
    return std::to_string(tags.matched) + "/" + std::to_string(expected) + " in order, " + std::to_string(tags.lost) +
           " lost or changed, " + std::to_string(tags.extra) + " extra";
}

// The verdict on a ratio against its goal, judged in `verdicts`.
std::string GoalText(Verdicts& verdicts, double ratio, double goal) {
    char text[64];
    if (verdicts.Judge(ratio <= goal)) std::snprintf(text, sizeof text, "goal at most %.2f: met", goal);
    else std::snprintf(text, sizeof text, "goal at most %.2f: missed by %.0f %%", goal, (ratio / goal - 1) * 100);
    return text;
}

// Starts that end at once, alternating: the recorder told an option it does not know, and
// rtmpdump printing its help. Prints the medians and the ratio with its verdict.
void CompareBadArgumentStarts(const std::string& folder, int starts, Verdicts& verdicts) {
    const std::vector<std::string> recorder = {BENCH_RECORDER, "--no-such-option"};
    const std::vector<std::string> rtmpdump = {"rtmpdump", "--help"};
    std::vector<double> ours, theirs, ratios;
    for (int i = 0; i < starts; ++i) {
        double cpu[2] = {};
        for (int step = 0; step < 2; ++step) {
            const bool oursNow = (i + step) % 2 == 0;
            BenchProcess process(oursNow ? recorder : rtmpdump, folder + "/start.log");
            process.Wait(60s);
            cpu[oursNow ? 0 : 1] = process.CpuSeconds();
        }
        ours.push_back(cpu[0]);
        theirs.push_back(cpu[1]);
        if (cpu[1] > 0) ratios.push_back(cpu[0] / cpu[1]);
    }
    const double ratio = Median(ratios);
    std::printf("a start that ends at once, %d starts each, alternating (load average %s):\n", starts,
                LoadAverage().c_str());
    std::printf("  orbitClipRec --no-such-option  cpu median %.2f ms\n", Median(ours) * 1000);
    std::printf("  rtmpdump --help                cpu median %.2f ms\n", Median(theirs) * 1000);
    std::printf("  ratio of the pairs %s, %s\n\n", MedianWithRange(ratios).c_str(),
                GoalText(verdicts, ratio, kStartGoal).c_str());
    std::fflush(stdout);
}

// Prints the medians and ratios of one rate and source with their verdicts; answers the median
// ratio of the CPU per MiB against rtmpdump.
double PrintRate(const std::string& rate, const std::string& source,
                 const std::vector<std::map<std::string, Sample>>& runs, std::size_t expectedTags, Verdicts& verdicts) {
    std::printf("\n%s from the %s, medians of %zu runs (load average now %s):\n", rate.c_str(), source.c_str(),
                runs.size(), LoadAverage().c_str());
    std::printf("  %-13s %9s %12s %16s %10s  %s\n", "side", "cpu s", "start-up s", "steady ms/MiB", "peak KiB",
                "recordings exact");
    for (const std::string& side : kSides) {
        std::vector<double> cpu, start, perMiB, peak;
        int exact = 0;
        for (const auto& run : runs) {
            const Sample& sample = run.at(side);
            cpu.push_back(sample.cpu);
            start.push_back(sample.startCpu);
            perMiB.push_back(sample.cpuPerMiB);
            peak.push_back(static_cast<double>(sample.peakKb));
            exact += sample.tags.Exact() && sample.tags.matched == expectedTags ? 1 : 0;
        }
        std::printf("  %-13s %9.3f %12.3f %16.3f %10.0f  %d/%zu\n", side.c_str(), Median(cpu), Median(start),
                    Median(perMiB), Median(peak), exact, runs.size());
    }
    double perMiBAgainstRtmpdump = 0;
    for (const char* peer : {"rtmpdump", "ffmpeg"}) {
        std::vector<double> cpu, perMiB;
        for (const auto& run : runs) {
            cpu.push_back(run.at("orbitClipRec").cpu / run.at(peer).cpu);
            perMiB.push_back(run.at("orbitClipRec").cpuPerMiB / run.at(peer).cpuPerMiB);
        }
        const double goal = std::string(peer) == "rtmpdump" ? kRtmpdumpGoal : kFfmpegGoal;
        // Against rtmpdump the total has a goal at one rate only: start-up weighs less at higher ones.
        const bool totalGoal = std::string(peer) == "ffmpeg" || rate == kTotalGoalRate;
        std::printf("  orbitClipRec / %-8s cpu in all       %s%s%s\n", peer, MedianWithRange(cpu).c_str(),
                    totalGoal ? ", " : "", totalGoal ? GoalText(verdicts, Median(cpu), goal).c_str() : "");
        std::printf("  orbitClipRec / %-8s cpu per MiB     %s, %s\n", peer, MedianWithRange(perMiB).c_str(),
                    GoalText(verdicts, Median(perMiB), goal).c_str());
        if (std::string(peer) == "rtmpdump") perMiBAgainstRtmpdump = Median(perMiB);
    }
    std::fflush(stdout);
    return perMiBAgainstRtmpdump;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = ParseOptions(argc, argv);
        std::printf("load average at the start: %s\n", LoadAverage().c_str());
        const PrivateFolders folders;  // the cookie store, the mutexes and the recordings
        const std::string work = folders.Root() + "/bench";
        fs::create_directories(work);
        // The recorder records only while the main program runs.
        const auto mainProgram = platform::NamedMutex::Create(mutexnames::kMainApp);
        if (!mainProgram) throw std::runtime_error("cannot take the main program's mutex");

        Verdicts verdicts;
        std::map<std::string, RecordingTally> recordings;
        CompareBadArgumentStarts(work, options.starts, verdicts);

        LiveService service(work + "/nginx",
                            options.runs * static_cast<int>(options.rates.size() * options.sources.size()));
        int run = 0;
        std::vector<std::string> perMiBSummary;
        for (const std::string& rate : options.rates) {
            for (const SourceKind& kind : options.sources) {
                std::printf("encoding %d s of 1280x720 H.264 of the %s at %s and MP3 ...\n", options.seconds,
                            kind.name.c_str(), rate.c_str());
                std::fflush(stdout);
                const std::string source = MakeSource(service.MediaFolder(), rate, kind, options.seconds);
                const std::vector<MediaTag> expected = ReadMediaTags(source);
                double payload = 0;
                for (const MediaTag& tag : expected) payload += static_cast<double>(tag.size);
                std::printf("stream %s from the %s: %.2f Mbit/s of audio and video payload over %d s, %zu media tags\n",
                            rate.c_str(), kind.name.c_str(), payload * 8 / options.seconds / 1e6, options.seconds,
                            expected.size());

                std::vector<std::map<std::string, Sample>> samples;
                for (int i = 0; i < options.runs; ++i, ++run) {
                    const std::size_t first = static_cast<std::size_t>(run) % kSides.size();
                    std::printf("run %d at %s from the %s, %s first:\n", i + 1, rate.c_str(), kind.name.c_str(),
                                kSides[first].c_str());
                    std::fflush(stdout);
                    samples.push_back(RecordOnce(service, source, expected, work + "/run",
                                                 "bench" + std::to_string(run), first, options.cutKiB));
                    for (const std::string& side : kSides) {
                        const Sample& s = samples.back().at(side);
                        recordings[side].Add(s.tags, expected.size());
                        std::printf(
                            "  %-13s cpu %7.3f s  start-up %6.3f s  steady %7.3f ms/MiB  peak %7ld KiB  media "
                            "tags: %s\n",
                            side.c_str(), s.cpu, s.startCpu, s.cpuPerMiB, s.peakKb,
                            TagText(s.tags, expected.size()).c_str());
                    }
                }
                const double perMiB = PrintRate(rate, kind.name, samples, expected.size(), verdicts);
                char line[128];
                std::snprintf(line, sizeof line, "  %-5s from the %-8s %.2f, %s", rate.c_str(), kind.name.c_str(),
                              perMiB, GoalText(verdicts, perMiB, kRtmpdumpGoal).c_str());
                perMiBSummary.push_back(line);
                fs::remove(source);
            }
        }
        std::printf("\norbitClipRec / rtmpdump cpu per MiB, median of the runs, by rate and source:\n");
        for (const std::string& line : perMiBSummary) std::printf("%s\n", line.c_str());
        // The peers' recordings are no goal of the program's: shown, not judged.
        const RecordingTally& ours = recordings.at("orbitClipRec");
        std::printf(
            "\norbitClipRec's recordings hold every media tag of their source, in order, with nothing extra: %s "
            "(goal every one: %s)\n",
            ours.Text().c_str(), verdicts(ours.AllExact()));
        std::printf("the peers' recordings, not judged: rtmpdump %s; ffmpeg %s\n",
                    recordings.at("rtmpdump").Text().c_str(), recordings.at("ffmpeg").Text().c_str());
        return verdicts.ExitCode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rtmp_bench: %s\n", e.what());
        return kCouldNotMeasure;
    }
}
