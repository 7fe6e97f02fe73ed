// How long the YouTube downloader takes to read a hostile 1 MB page (one that repeats the start
// of a pattern without its end) against an ordinary page of the same size: title, description and
// embedded players, median of several runs each. Not part of the tests; see docs/benchmarks.md.
//
//     youtube_page_bench [--runs N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/sites/YoutubeDownloader.h"
#include "bench/OptionPairs.h"
#include "bench/Verdicts.h"

namespace {

constexpr std::size_t kPageSize = 1 << 20;

std::string Repeat(const std::string& piece) {
    std::string page;
    while (page.size() < kPageSize) page += piece;
    page.resize(kPageSize);
    return page;
}

// A watch page as the site writes one, its markup repeated up to the size.
std::string OrdinaryPage() {
    const std::string head =
        "<html><head><title>YouTube - 夜の港と灯台</title>\n"
        "<meta name=\"title\" content=\"夜の港と灯台\">\n"
        "<meta name=\"description\" content=\"灯台の夜景です。\">\n</head><body>\n"
        "<script>var config = {'VIDEO_TITLE': '夜の港と灯台', 'args': {\"video_id\": \"Lh0use-_9Q\"}};</script>\n"
        "<span class=\"watch-video-date\">2009/03/01</span>\n";
    std::string page = head;
    const std::string row =
        "<div class=\"video-entry\"><a href=\"/watch?v=Lh0use-_9Q\" title=\"関連動画\">関連動画の題名</a>"
        "<span class=\"video-time\">3:25</span><p class=\"desc\">説明文の一部です。</p></div>\n";
    while (page.size() < kPageSize) page += row;
    page.resize(kPageSize);
    return page;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Seconds for the downloader to read the page's title, description and embedded players.
double ReadSeconds(const std::string& page) {
    TYoutubeDownloader youtube;
    youtube.Page = page;
    std::vector<std::string> urls;
    const auto started = std::chrono::steady_clock::now();
    youtube.GetTitle();
    youtube.GetDescription();
    youtube.PickupEmbedMovies(urls, page);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        int runs = 5;
        const char* const usage = "usage: youtube_page_bench [--runs N], N at least 1";
        for (const auto& [name, value] : OptionPairs(argc, argv, usage)) {
            if (name == "--runs") runs = IntegerOption(value, usage);
            else throw std::runtime_error(usage);
        }
        if (runs < 1) throw std::runtime_error(usage);

        struct Page {
            const char* name;
            std::string text;
        };
        const std::vector<Page> pages = {
            {"ordinary", OrdinaryPage()},
            {"'VIDEO_TITLE': 'x repeated", Repeat("'VIDEO_TITLE': 'x")},
            {"<title> repeated", Repeat("<title>")},
            {"title meta without its end", Repeat("<meta name=\"title\" content=\"x")},
            {"date span without its end", Repeat("<span class=\"watch-video-date\">x")},
            {"description meta without its end", Repeat("<meta name=\"description\" content=\"x")},
            {"<embed without >", Repeat("<embed ")},
        };
        double ordinary = 0;
        std::printf("1 MiB pages, %d runs each, median seconds to read title, description and players:\n", runs);
        for (const Page& page : pages) {
            std::vector<double> seconds;
            for (int run = 0; run < runs; ++run) seconds.push_back(ReadSeconds(page.text));
            const double median = Median(seconds);
            if (ordinary == 0) ordinary = median;
            std::printf("  %-34s %.4f s  (%.2f x ordinary)\n", page.name, median, median / ordinary);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "youtube_page_bench: %s\n", e.what());
        return kCouldNotMeasure;
    }
}
