// THttp::GetToStream against `curl -o`: both download the same large file from a local nginx
// into a file, several runs each, alternating which goes first; every download is compared with
// the served file byte for byte. Prints the median wall and CPU times and their ratios. Not part
// of the tests; see docs/benchmarks.md.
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
#include "bench/Median.h"
#include "platform/fs/DiskSpace.h"
#include "platform/net/HostOverrides.h"
#include "platform/process/ChildProcess.h"
#include "platform/text/Encoding.h"
#include "tests/support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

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
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--size") {
            options.sizeMiB = std::stoull(argv[i + 1]);
        } else if (name == "--runs") {
            options.runs = std::stoi(argv[i + 1]);
        } else if (name == "--folder") {
            options.folder = argv[i + 1];
        } else {
            throw std::runtime_error("unknown option " + name);
        }
    }
    if (argc % 2 == 0) throw std::runtime_error("every option takes a value");
    if (options.sizeMiB == 0 || options.runs < 1) throw std::runtime_error("size and runs must be positive");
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

Sample RunCurl(const std::string& url, const std::string& output, const std::string& source) {
    const auto started = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    auto curl = Start({"curl", "-sS", "-o", output, url});
    curl->Wait();
    if (curl->ExitCode() != 0) throw std::runtime_error("curl failed");
    Sample sample{Seconds(std::chrono::steady_clock::now() - started).count(), CpuSeconds(RUSAGE_CHILDREN) - cpu};
    CheckDownload(output, source);
    return sample;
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
            return 1;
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

        RunHttp(httpUrl, output, source);  // warm the page cache and both code paths
        RunCurl(curlUrl, output, source);
        std::vector<double> httpWall, httpCpu, curlWall, curlCpu;
        for (int run = 0; run < options.runs; ++run) {
            // Each goes first in every other run, so neither always meets the cache the other left.
            Sample http, curl;
            if (run % 2 == 0) {
                http = RunHttp(httpUrl, output, source);
                curl = RunCurl(curlUrl, output, source);
            } else {
                curl = RunCurl(curlUrl, output, source);
                http = RunHttp(httpUrl, output, source);
            }
            std::printf("run %d: THttp %.3f s wall %.3f s CPU   curl %.3f s wall %.3f s CPU\n", run + 1, http.wall,
                        http.cpu, curl.wall, curl.cpu);
            httpWall.push_back(http.wall);
            httpCpu.push_back(http.cpu);
            curlWall.push_back(curl.wall);
            curlCpu.push_back(curl.cpu);
        }
        const double wall = Median(httpWall) / Median(curlWall);
        const double cpu = Median(httpCpu) / Median(curlCpu);
        std::printf("%llu MiB, %d runs, medians: THttp %.3f s wall %.3f s CPU, curl %.3f s wall %.3f s CPU\n",
                    static_cast<unsigned long long>(options.sizeMiB), options.runs, Median(httpWall), Median(httpCpu),
                    Median(curlWall), Median(curlCpu));
        std::printf("THttp / curl: wall %.3f, CPU %.3f (goal: wall at most 1.05)\n", wall, cpu);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "http_bench: %s\n", e.what());
        return 1;
    }
}
