#include "recorder/entry/RecorderEntry.h"

#include <boost/program_options/errors.hpp>
#include <memory>

#include "common/MutexNames.h"
#include "common/UrlCracker.h"
#include "platform/console/StdOut.h"
#include "platform/ipc/NamedMutex.h"
#include "recorder/entry/CommandLine.h"
#include "recorder/entry/RecorderSite.h"
#include "recorder/entry/SessionLoop.h"
#include "recorder/inet/CreateDirectoryRecursive.h"
#include "recorder/inet/TextConversion.h"
#include "recorder/log/ConsoleLogger.h"
#include "recorder/log/UnicodeLogger.h"

namespace {

// Checks the URL, finds its site and makes the output folder; the exit code when the recording
// cannot go ahead.
int CheckTarget(const boost::program_options::variables_map& options, const std::shared_ptr<ILogger>& logger,
                std::string& url, RecorderSite& site) {
    // The URL gets the repairs of the recorder's codec; the folder is used as given.
    url = rectext::WideToUtf8(rectext::Utf8ToWide(options["url"].as<std::string>()));
    const TUrlCracker<std::string> cracked(url);
    if (!cracked.IsValid) {
        WriteLog(logger, L"指定されたURLが正しくありません。");
        return kExitBadUrl;
    }
    const std::optional<RecorderSite> found = FindRecorderSite(cracked.HostName);
    if (!found) {
        WriteLog(logger, L"指定されたサイトには対応していません。");
        return kExitBadUrl;
    }
    site = *found;
    if (options.count("output-dir") && !CreateDirectoryRecursive(options["output-dir"].as<std::string>())) {
        WriteLog(logger, L"出力ディレクトリを作成出来ません。");
        return kExitNoOutputFolder;
    }
    return kExitDone;
}

}  // namespace

int RunRecorder(const std::vector<std::string>& args) {
    // Only probed, never held: a recording goes on when the main program ends.
    if (!platform::NamedMutex::Exists(mutexnames::kMainApp)) return kExitFailure;

    boost::program_options::variables_map options;
    try {
        options = ParseCommandLine(args);
    } catch (const boost::program_options::error& e) {
        platform::WriteStdOut(std::string(e.what()) + "\n");
        return kExitFailure;
    }
    if (options.count("help") || !options.count("url")) {
        platform::WriteStdOut(UsageText());
        return kExitDone;
    }

    std::shared_ptr<ILogger> logger;
    if (options.count("unicode-log")) logger = std::make_shared<UnicodeLogger>();
    else logger = std::make_shared<ConsoleLogger>();
    try {
        std::string url;
        RecorderSite site{};
        const int checked = CheckTarget(options, logger, url, site);
        if (checked != kExitDone) return checked;
        return RunSessionLoop(options, logger, url, SiteSessions(site, url));
    } catch (const std::exception& e) {
        // Errors of a site client's constructor or start, and anything the program did not
        // foresee, such as a bad_get of an AMF accessor, end it with their message.
        WriteLog(logger, L"%s", rectext::ToWide(e.what()));
        return kExitFailure;
    }
}
