// What a server that answers every request with 50 new cookies of 4 KB leaves in the cookie
// store after 100 requests, and what the next requests cost then against the same requests made
// with an empty store: the client thread's CPU time and the wall time of THttp::Get, medians of
// many requests in alternating blocks, against the fixture web server of the tests in the same
// process. Its verdict is on the store's limit: exit code 1 when the store keeps more cookies of
// the server's domain than the limit. Not part of the tests; see docs/benchmarks.md.
//
//     cookie_store_bench [--requests N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/foundation/Http.h"
#include "bench/OptionPairs.h"
#include "bench/Verdicts.h"
#include "platform/http/CookieLine.h"
#include "platform/http/CookieStore.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/HostOverrideScope.h"

namespace {

namespace fs = std::filesystem;

constexpr int kGreedyAnswers = 100;
constexpr int kCookiesPerAnswer = 50;
constexpr std::size_t kCookieValueBytes = 4000;

struct Cost {
    double cpu = 0;   // seconds of the client thread
    double wall = 0;  // seconds
};

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

Cost Request(THttp& http, const std::string& url) {
    const double cpu = ThreadCpuSeconds();
    const auto wall = std::chrono::steady_clock::now();
    http.Get(AnsiString(url));
    if (http.GetStatusCode() != 200)
        throw std::runtime_error(url + " answered " + std::to_string(http.GetStatusCode()));
    return {ThreadCpuSeconds() - cpu, std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count()};
}

// The medians of requests to `url`, made in blocks of 50, each block with the settings folder its
// `homes` entry names (so that the stores compared take turns against the machine's noise).
std::vector<Cost> Medians(THttp& http, const std::vector<std::pair<fs::path, std::string>>& runs, int requests) {
    std::vector<std::vector<double>> cpu(runs.size());
    std::vector<std::vector<double>> wall(runs.size());
    for (int done = 0; done < requests; done += 50) {
        for (std::size_t run = 0; run < runs.size(); ++run) {
            setenv("XDG_DATA_HOME", runs[run].first.c_str(), 1);
            for (int i = done; i < std::min(requests, done + 50); ++i) {
                const Cost cost = Request(http, runs[run].second);
                cpu[run].push_back(cost.cpu);
                wall[run].push_back(cost.wall);
            }
        }
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::vector<Cost> medians;
    for (std::size_t run = 0; run < runs.size(); ++run) medians.push_back({median(cpu[run]), median(wall[run])});
    return medians;
}

void Print(const char* what, const Cost& cost, const Cost& empty) {
    std::printf("  %-50s cpu %6.3f ms  wall %6.3f ms  (cpu %.2f x, wall %.2f x empty store)\n", what, cost.cpu * 1e3,
                cost.wall * 1e3, cost.cpu / empty.cpu, cost.wall / empty.wall);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        int requests = 200;
        const char* const usage = "usage: cookie_store_bench [--requests N], N at least 1";
        for (const auto& [name, value] : OptionPairs(argc, argv, usage)) {
            if (name == "--requests") requests = IntegerOption(value, usage);
            else throw std::runtime_error(usage);
        }
        if (requests < 1) throw std::runtime_error(usage);

        // Settings folders of its own: the user's cookies are never touched.
        const char* tmp = std::getenv("TMPDIR");
        const fs::path home = fs::path(tmp && *tmp ? tmp : "/tmp") / ("cookie-store-bench-" + std::to_string(getpid()));
        const fs::path empty = home / "empty";
        const fs::path filled = home / "filled";
        fs::create_directories(empty);
        fs::create_directories(filled);
        unsetenv("ORBITCLIP3_TRACE_FILE");

        FixtureWebServer web;
        HostOverrideScope routes(web.Routes());
        int answer = 0;
        web.Script("greedy.example.test", "/", [&](const FixtureRequest&) {
            FixtureAnswer reply = FixtureAnswer::Text("more cookies");
            const std::string prefix = "a" + std::to_string(answer++) + "c";
            for (int i = 0; i < kCookiesPerAnswer; ++i) {
                reply =
                    reply.With("Set-Cookie", prefix + std::to_string(i) + "=" + std::string(kCookieValueBytes, 'x') +
                                                 "; Path=/; Max-Age=31536000");
            }
            return reply;
        });
        web.Script("*", "/plain", FixtureAnswer::Text("plain"));
        const std::string otherHost = "http://www.example.test/plain";
        const std::string greedyHost = "http://greedy.example.test/plain";

        THttp http;
        setenv("XDG_DATA_HOME", filled.c_str(), 1);
        std::vector<double> greedyCpu;
        for (int i = 0; i < kGreedyAnswers; ++i) greedyCpu.push_back(Request(http, "http://greedy.example.test/").cpu);
        const auto stored = platform::LoadCookies("greedy.example.test");
        const auto fileBytes = fs::file_size(platform::CookieStorePath());

        Medians(http, {{empty, otherHost}}, 50);  // warms the connection code and the server
        const std::vector<Cost> costs = Medians(
            http, {{empty, otherHost}, {filled, otherHost}, {empty, greedyHost}, {filled, greedyHost}}, requests);

        std::printf("a server setting %d cookies of %zu bytes in each of %d answers:\n", kCookiesPerAnswer,
                    kCookieValueBytes, kGreedyAnswers);
        Verdicts verdicts;
        std::printf("  cookies of its domain in the store: %zu (at most the limit, %zu: %s), store file %llu bytes\n",
                    stored.size(), platform::kMaxCookiesPerDomain,
                    verdicts(stored.size() <= platform::kMaxCookiesPerDomain),
                    static_cast<unsigned long long>(fileBytes));
        std::printf("  its answers: first cpu %.3f ms, last cpu %.3f ms\n", greedyCpu.front() * 1e3,
                    greedyCpu.back() * 1e3);
        std::printf("medians of %d requests each, in alternating blocks:\n", requests);
        Print("a page of another host, empty store", costs[0], costs[0]);
        Print("a page of another host, after it", costs[1], costs[0]);
        Print("a page of that host, empty store", costs[2], costs[2]);
        Print("a page of that host, after it (carries cookies)", costs[3], costs[2]);
        fs::remove_all(home);
        return verdicts.ExitCode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cookie_store_bench: %s\n", e.what());
        return kCouldNotMeasure;
    }
}
