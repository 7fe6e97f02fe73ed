/*
 * Declares the recorder's options, parses arguments against them and renders the usage text from
 * the same declarations. Parsing joins both option groups, while the usage prints only the visible
 * one. Errors of the option library pass through to the caller.
 */
#include "recorder/entry/CommandLine.h"

#include <algorithm>
#include <boost/program_options.hpp>
#include <sstream>

namespace po = boost::program_options;

namespace {

// Wide enough that the library never wraps a description: it counts bytes, and would cut a
// UTF-8 character in two.
constexpr unsigned kUsageLineLength = 100;

// The groups are separate so that "url" can be parsed without being listed among the options; the
// usage text shows it in its syntax line instead.
struct OptionGroups {
    po::options_description visible{"オプション", kUsageLineLength};
    po::options_description hidden{""};

    OptionGroups() {
        // One option a line, as Program_options chains them.
        // clang-format off
        visible.add_options()
            ("help", "ヘルプの表示")
            ("output-dir,D", po::value<std::string>(), "動画出力ディレクトリ")
            ("unicode-log,U", "Unicodeログ出力")
            ("retire-time", po::value<int>(), "指定された時間が経過すると再試行を停止する(分)")
            ("retry-interval", po::value<int>(), "再試行の待ち時間(分)");
        hidden.add_options()
            ("url", po::value<std::string>(), "ターゲットURLの指定");
        // clang-format on
    }
};

}  // namespace

po::variables_map ParseCommandLine(const std::vector<std::string>& args) {
    const OptionGroups groups;
    po::options_description all;
    all.add(groups.visible).add(groups.hidden);
    po::positional_options_description positional;
    // Maps one bare argument to "url"; a second one makes run() raise an error.
    positional.add("url", 1);

    po::variables_map options;
    po::store(po::command_line_parser(args).options(all).positional(positional).run(), options);
    po::notify(options);
    return options;
}

std::string UsageText() {
    std::ostringstream usage;
    usage << "orbitClipRec version 1.0\n"
          << "\n"
          << "使い方:\n"
          << "orbitClipRec[.exe] 動画サイトのURL\n"
          << "\n"
          << OptionGroups().visible << "\n";
    return usage.str();
}

int OptionMinutes(const po::variables_map& options, const char* name) {
    // The option must be declared as int, or as<int> throws. A value of -5 gives 0, the same as an
    // absent option.
    return options.count(name) ? std::max(options[name].as<int>(), 0) : 0;
}
