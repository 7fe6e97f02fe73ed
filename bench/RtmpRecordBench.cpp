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
#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/fs/FileTree.h"
#include "tests/recorder/FlvFile.h"
#include "tests/recorder/NginxRtmpPeer.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A child started with its output into a file, reaped with its CPU time. Its peak memory is
// sampled from /proc while it runs: the kernel's own peak would include the spawning process,
// whose memory the child shares until it runs its program.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::string& output) {
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pid_ > 0) sampler_ = std::thread([this] { SamplePeak(); });
    }
    ~Process() {
        if (!Ended()) {
            Signal(SIGKILL);
            Wait(10s);
        }
        if (sampler_.joinable()) sampler_.join();
    }

    bool Ended() const { return pid_ < 0 || reaped_; }
    void Signal(int signal) const {
        if (!Ended()) kill(pid_, signal);
    }
    // true once the process has ended within `limit`.
    bool Wait(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!Ended()) {
            int status = 0;
            if (wait4(pid_, &status, WNOHANG, &usage_) == pid_) {
                reaped_ = true;
                ended_ = true;
                if (sampler_.joinable()) sampler_.join();
                exitStatus_ = status;
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    double CpuSeconds() const {
        return usage_.ru_utime.tv_sec + usage_.ru_stime.tv_sec + (usage_.ru_utime.tv_usec + usage_.ru_stime.tv_usec) / 1e6;
    }
    long PeakKilobytes() const { return peakKb_; }
    int ExitStatus() const { return exitStatus_; }

private:
    // Until the child ends, so its pid cannot be someone else's yet.
    void SamplePeak() {
        const std::string status = "/proc/" + std::to_string(pid_) + "/status";
        while (!ended_) {
            std::ifstream file(status);
            for (std::string line; std::getline(file, line);) {
                if (line.rfind("VmHWM:", 0) == 0) peakKb_ = std::max(peakKb_.load(), std::atol(line.c_str() + 6));
            }
            siginfo_t info{};
            if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0) {
                ended_ = true;
            }
            std::this_thread::sleep_for(10ms);
        }
    }

    pid_t pid_ = -1;
    std::atomic<bool> ended_{false};
    std::atomic<long> peakKb_{0};
    std::thread sampler_;
    std::atomic<bool> reaped_{false};
    int exitStatus_ = 0;
    rusage usage_{};
};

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

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool Run(const std::vector<std::string>& argv, const std::string& log) {
    Process process(argv, log);
    return process.Wait(600s) && WIFEXITED(process.ExitStatus()) && WEXITSTATUS(process.ExitStatus()) == 0;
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
    if (!Run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=" + seconds,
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

        std::map<std::string, std::unique_ptr<Process>> recorders;
        recorders["orbitClipRec"] = std::make_unique<Process>(
            std::vector<std::string>{BENCH_RECORDER, "127.0.0.1", nginx.Port4096(), "live", stream, out + "/orbitClipRec"},
            out + "/orbitClipRec.log");
        recorders["rtmpdump"] = std::make_unique<Process>(
            std::vector<std::string>{"rtmpdump", "-q", "-v", "-r", url, "-o", files.at("rtmpdump")}, out + "/rtmpdump.log");
        recorders["ffmpeg"] = std::make_unique<Process>(
            std::vector<std::string>{"ffmpeg", "-nostdin", "-v", "error", "-i", url, "-c", "copy", "-f", "flv", files.at("ffmpeg")},
            out + "/ffmpeg.log");
        std::this_thread::sleep_for(2s);  // all three play before the stream starts

        std::printf("run %d: publishing ...\n", run);
        std::fflush(stdout);
        Run({"ffmpeg", "-nostdin", "-v", "error", "-re", "-i", source, "-c", "copy", "-f", "flv", url}, out + "/publish.log");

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
