// THttp::GetToStream against `curl -o`: both download the same large file from a local nginx
// into a file, several runs each, each of the three first in turn: `http_download` (THttp as a
// whole program, start-up included, as curl is), THttp in this process, and curl, which reports
// its own transfer time too. Every download is compared with the served file byte for byte. Prints
// the median wall and CPU times and two ratios: the whole programs, and THttp in this process
// against the transfer time curl reports. Not part of the tests; see docs/benchmarks.md.
//
//     http_bench [--size MiB] [--runs N] [--folder PATH]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/foundation/FileStream.h"
#include "app/foundation/Http.h"
#include "bench/BenchProcess.h"
#include "bench/LoadAverage.h"
#include "bench/Median.h"
#include "bench/OptionPairs.h"
#include "bench/Verdicts.h"
#include "platform/fs/DiskSpace.h"
#include "platform/fs/FileContent.h"
#include "platform/net/HostOverrides.h"
#include "platform/process/ChildProcess.h"
#include "platform/text/Encoding.h"
#include "tests/support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;
// The goal of every ratio against curl: wall and CPU time alike.
constexpr double kGoal = 1.05;

struct Options {
    std::uint64_t sizeMiB = 1024;
    int runs = 5;
    std::string folder;
};

struct Sample {
    double wall = 0;
    double cpu = 0;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    const char* tmp = std::getenv("TMPDIR");
    options.folder = tmp && *tmp ? tmp : "/tmp";
    const char* const usage = "usage: http_bench [--size MiB] [--runs N] [--folder PATH], MiB and N at least 1";
    int sizeMiB = static_cast<int>(options.sizeMiB);
    for (const auto& [name, value] : OptionPairs(argc, argv, usage)) {
        if (name == "--size") sizeMiB = IntegerOption(value, usage);
        else if (name == "--runs") options.runs = IntegerOption(value, usage);
        else if (name == "--folder") options.folder = value;
        else throw std::runtime_error(usage);
    }
    if (sizeMiB < 1 || options.runs < 1) throw std::runtime_error(usage);
    options.sizeMiB = static_cast<std::size_t>(sizeMiB);
    return options;
}

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Real bytes (not a sparse file), so that both clients receive and write the same data.
void MakeSourceFile(const std::string& path, std::uint64_t size) {
    std::vector<char> block(1 << 20);
    std::mt19937 random(4711);
    for (auto& byte : block) byte = static_cast<char>(random());
    std::ofstream out(path, std::ios::binary);
    for (std::uint64_t written = 0; written < size; written += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - written)));
    }
    if (!out) throw std::runtime_error("cannot write " + path);
}

int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("no free port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

std::unique_ptr<platform::ChildProcess> Start(const std::vector<std::string>& arguments) {
    int error = 0;
    auto child = platform::ChildProcess::Start(arguments, "", error);
    if (!child) throw std::runtime_error("cannot start " + arguments[0] + ": " + std::to_string(error));
    return child;
}

// nginx serving `root` on a loopback port; killed and reaped with the object.
class Nginx {
public:
    Nginx(const std::string& folder, const std::string& root) {
        const std::string program = fs::exists("/usr/sbin/nginx") ? "/usr/sbin/nginx" : "nginx";
        // nginx cannot report a port it picked: take a free one and retry when another took it.
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = FreePort();
            std::ofstream(folder + "/nginx.conf")
                << "daemon off;\nmaster_process off;\npid " << folder << "/nginx.pid;\n"
                << "error_log " << folder << "/error.log;\nevents { worker_connections 64; }\n"
                << "http {\n  access_log off;\n  sendfile on;\n  server {\n    listen 127.0.0.1:" << port_ << ";\n"
                << "    root " << root << ";\n  }\n}\n";
            process_ = Start({program, "-p", folder + "/", "-c", folder + "/nginx.conf", "-e", folder + "/error.log"});
            for (int wait = 0; wait < 100; ++wait) {
                if (Accepts(port_)) return;
                if (process_->Wait(50)) break;
            }
            process_.reset();
        }
        throw std::runtime_error("nginx did not start; see " + folder + "/error.log");
    }

    int Port() const { return port_; }

private:
    int port_ = 0;
    std::unique_ptr<platform::ChildProcess> process_;
};

// Compares a download with the served file, then removes it.
void CheckDownload(const std::string& path, const std::string& source) {
    std::ifstream got(path, std::ios::binary);
    std::ifstream expected(source, std::ios::binary);
    std::vector<char> a(1 << 20), b(1 << 20);
    for (;;) {
        got.read(a.data(), static_cast<std::streamsize>(a.size()));
        expected.read(b.data(), static_cast<std::streamsize>(b.size()));
        if (got.gcount() != expected.gcount() || !std::equal(a.begin(), a.begin() + got.gcount(), b.begin())) {
            throw std::runtime_error(path + " differs from what was served");
        }
        if (got.gcount() == 0) break;
    }
    fs::remove(path);
}

Sample RunHttp(const std::string& url, const std::string& output, const std::string& source) {
    const auto started = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds(RUSAGE_SELF);
    {
        THttp http;
        std::int64_t last = 0;
        http.OnProgress = [&last](std::int64_t done, std::int64_t) { last = done; };
        kxlib::TFileStream file(platform::Utf8ToWide(output), fmCreate);
        if (!http.GetToStream(AnsiString(url), &file) || http.GetStatusCode() != 200) {
            throw std::runtime_error("THttp download failed");
        }
    }
    Sample sample{Seconds(std::chrono::steady_clock::now() - started).count(), CpuSeconds(RUSAGE_SELF) - cpu};
    CheckDownload(output, source);
    return sample;
}

// A whole program's download: its wall and CPU time.
Sample RunProgram(const std::vector<std::string>& arguments, const std::string& log, const std::string& output,
                  const std::string& source) {
    const auto started = std::chrono::steady_clock::now();
    BenchProcess program(arguments, log);
    if (!program.Wait(std::chrono::minutes(30)) || !program.Succeeded()) {
        throw std::runtime_error(arguments[0] + " failed: " + platform::ReadFileContent(log).value_or(""));
    }
    Sample sample{Seconds(std::chrono::steady_clock::now() - started).count(), program.CpuSeconds()};
    CheckDownload(output, source);
    return sample;
}

// The transfer time curl wrote with -w (its last output line).
double ReportedTime(const std::string& log) {
    std::ifstream text(log);
    std::string line, last;
    while (std::getline(text, line)) {
        if (!line.empty()) last = line;
    }
    return std::stod(last);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = ParseOptions(argc, argv);
        const std::uint64_t size = options.sizeMiB << 20;
        const auto free = platform::FreeBytesForCaller(options.folder);
        // The served file and one download at a time, with room to spare.
        if (!free || *free < 2 * size + (256ull << 20)) {
            std::fprintf(stderr, "%s has too little free space for two files of %llu MiB\n", options.folder.c_str(),
                         static_cast<unsigned long long>(options.sizeMiB));
            return kCouldNotMeasure;
        }
        const ScratchFolder scratch(options.folder);  // removed on every way out
        const std::string& folder = scratch.path();
        fs::create_directory(folder + "/www");
        const std::string source = folder + "/www/big.bin";
        MakeSourceFile(source, size);

        for (const char* proxy : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
            unsetenv(proxy);
        }
        Nginx nginx(folder, folder + "/www");
        const std::string port = std::to_string(nginx.Port());
        // THttp always asks port 80; the override sends it to nginx.
        setenv(platform::kHostOverridesVariable, ("download.bench.test:80=127.0.0.1:" + port).c_str(), 1);
        const std::string httpUrl = "http://download.bench.test/big.bin";
        const std::string curlUrl = "http://127.0.0.1:" + port + "/big.bin";
        const std::string output = folder + "/download.bin";

        const std::string log = folder + "/program.log";
        const std::vector<std::string> ours = {BENCH_HTTP_DOWNLOAD, httpUrl, output};
        const std::vector<std::string> curl = {"curl", "-sS", "-o", output, "-w", "\\n%{time_total}\\n", curlUrl};
        RunHttp(httpUrl, output, source);  // warm the page cache and every code path
        RunProgram(ours, log, output, source);
        RunProgram(curl, log, output, source);
        std::vector<double> oursWall, oursCpu, hereWall, hereCpu, curlWall, curlCpu, curlReported;
        for (int run = 0; run < options.runs; ++run) {
            // Each goes first in turn, so none always meets the cache the others left.
            for (int step = 0; step < 3; ++step) {
                switch ((run + step) % 3) {
                case 0: {
                    const Sample sample = RunProgram(ours, log, output, source);
                    oursWall.push_back(sample.wall);
                    oursCpu.push_back(sample.cpu);
                    break;
                }
                case 1: {
                    const Sample sample = RunHttp(httpUrl, output, source);
                    hereWall.push_back(sample.wall);
                    hereCpu.push_back(sample.cpu);
                    break;
                }
                default: {
                    const Sample sample = RunProgram(curl, log, output, source);
                    curlWall.push_back(sample.wall);
                    curlCpu.push_back(sample.cpu);
                    curlReported.push_back(ReportedTime(log));
                    break;
                }
                }
            }
            std::printf(
                "run %d: http_download %.3f s wall %.3f s CPU   THttp here %.3f s wall %.3f s CPU   curl %.3f s "
                "wall %.3f s CPU (reports %.3f s)\n",
                run + 1, oursWall.back(), oursCpu.back(), hereWall.back(), hereCpu.back(), curlWall.back(),
                curlCpu.back(), curlReported.back());
        }
        std::printf("%llu MiB, %d runs, load average %s, medians:\n", static_cast<unsigned long long>(options.sizeMiB),
                    options.runs, LoadAverage().c_str());
        std::printf("  http_download program  %.3f s wall  %.3f s CPU\n", Median(oursWall), Median(oursCpu));
        std::printf("  THttp in this process  %.3f s wall  %.3f s CPU\n", Median(hereWall), Median(hereCpu));
        std::printf("  curl program           %.3f s wall  %.3f s CPU  (its own transfer time %.3f s)\n",
                    Median(curlWall), Median(curlCpu), Median(curlReported));
        const double wholeWall = Median(oursWall) / Median(curlWall);
        const double wholeCpu = Median(oursCpu) / Median(curlCpu);
        const double transfer = Median(hereWall) / Median(curlReported);
        Verdicts verdicts;
        const auto verdict = [&verdicts](double ratio) { return verdicts(ratio <= kGoal); };
        std::printf(
            "whole programs, http_download / curl: wall %.3f (goal at most %.2f: %s), CPU %.3f (goal at most "
            "%.2f: %s)\n",
            wholeWall, kGoal, verdict(wholeWall), wholeCpu, kGoal, verdict(wholeCpu));
        std::printf("THttp in this process / curl's own transfer time: wall %.3f (goal: at most %.2f: %s)\n", transfer,
                    kGoal, verdict(transfer));
        return verdicts.ExitCode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "http_bench: %s\n", e.what());
        return kCouldNotMeasure;
    }
}
