// What parsing in a child costs: each HTML fixture page (and a large generated page) parsed by
// gumbo in this process, as the program did before, against platform::ParseHtml, which hands the
// page to HtmlReader and builds the document from its answer. The empty page shows what starting
// the reader costs by itself. Median of the runs; not part of the tests (docs/benchmarks.md).
//
//     html_parse_bench [--runs N]

#include <gumbo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Median.h"
#include "bench/OptionPairs.h"
#include "bench/Verdicts.h"
#include "platform/html/GumboParseOptions.h"
#include "platform/html/HtmlDocument.h"
#include "tests/support/Fixtures.h"

namespace {

namespace fs = std::filesystem;

double MedianMicroseconds(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    return Median(times);
}

void ParseInProcess(const std::string& page) {
    const GumboOptions options = platform::gumbo::ParseOptions();
    GumboOutput* output = gumbo_parse_with_options(&options, page.data(), page.size());
    if (output == nullptr) throw std::bad_alloc();
    gumbo_destroy_output(&options, output);
}

void ParseInChild(const std::string& page) {
    if (!platform::ParseHtml(page)) throw std::runtime_error("a page was unreadable");
}

// A page of a video site's size: a large head of script, then many linked entries.
std::string LargePage() {
    std::string page = "<!DOCTYPE html><html><head><title>watch</title><script>var data = {";
    while (page.size() < 400 * 1024) page += "\"key\": \"value with some text\", ";
    page += "};</script></head><body><div id=content>";
    for (int i = 0; page.size() < 1024 * 1024; ++i) {
        const std::string id = std::to_string(i);
        page += "<div class=\"entry\"><a href=\"/watch?v=" + id + "\" title=\"video " + id + "\"><img src=\"/vi/" + id +
                "/default.jpg\" alt=\"\"></a><span class=\"title\">Video number " + id + " &amp; more</span></div>\n";
    }
    return page + "</div></body></html>";
}

}  // namespace

int main(int argc, char** argv) {
    try {
        int runs = 30;
        const char* const usage = "usage: html_parse_bench [--runs N], N at least 1";
        for (const auto& [name, value] : OptionPairs(argc, argv, usage)) {
            if (name == "--runs") runs = IntegerOption(value, usage);
            else throw std::runtime_error(usage);
        }
        if (runs < 1) throw std::runtime_error(usage);

        std::vector<std::pair<std::string, std::string>> pages{{"(empty page)", ""}};
        for (const auto& entry : fs::recursive_directory_iterator(FixturePath(""))) {
            if (entry.path().extension() != ".html") continue;
            pages.emplace_back(fs::relative(entry.path(), FixturePath("")).string(),
                               ReadFixture(fs::relative(entry.path(), FixturePath("")).string()));
        }
        pages.emplace_back("(generated page, 1 MiB)", LargePage());

        std::printf("%-44s %9s %12s %12s %8s\n", "page", "bytes", "in-process", "HtmlReader", "ratio");
        double before = 0;
        double after = 0;
        for (const auto& [name, page] : pages) {
            const double inProcess = MedianMicroseconds(runs, [&] { ParseInProcess(page); });
            const double inChild = MedianMicroseconds(runs, [&] { ParseInChild(page); });
            before += inProcess;
            after += inChild;
            std::printf("%-44s %9zu %9.0f us %9.0f us %7.1fx\n", name.c_str(), page.size(), inProcess, inChild,
                        inChild / inProcess);
        }
        std::printf("all pages, %d runs each (median): in-process %.0f us, HtmlReader %.0f us, ratio %.1fx\n", runs,
                    before, after, after / before);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "html_parse_bench: %s\n", e.what());
        return kCouldNotMeasure;
    }
}
