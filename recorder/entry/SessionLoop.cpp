/*
 * Runs recording sessions one after another until the retry rules end them. SiteSessions supplies
 * the two replaceable steps, making a client and sleeping. RunSessionLoop makes a new client in
 * each round, runs its I/O context until the work is done, and then decides from the time-shift
 * state, the two options and the offline clock whether to wait and go round again.
 */
#include "recorder/entry/SessionLoop.h"

#include <boost/system/system_error.hpp>
#include <thread>

#include "platform/time/UnixTime.h"
#include "recorder/entry/CommandLine.h"
#include "recorder/entry/RecorderEntry.h"
#include "recorder/inet/TextConversion.h"
#include "recorder/lumicast-live/LumicastClient.h"
#include "recorder/nico/NicoClient.h"

namespace {

constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int64_t kMillisecondsPerMinute = 60000;

// Runs the session until it has no more work; an error that ends it is logged.
void RunSession(boost::asio::io_context& io, const std::shared_ptr<ILogger>& logger) {
    try {
        io.run();
    } catch (const boost::system::system_error& e) {
        // This handler has to stand before the next one: system_error derives from runtime_error,
        // which would otherwise catch it first.
        WriteLog(logger, L"%s", rectext::ToWide(e.what()));
    } catch (const std::runtime_error& e) {
        WriteLog(logger, "%s", e.what());
    }
}

bool IsTimeshift(const rtmp::Client& client) {
    // For a client of another type the cast gives null, so it counts as no time shift.
    const auto* nicoClient = dynamic_cast<const nico::NicoClient*>(&client);
    return nicoClient && nicoClient->GetPlayerStatus().IsArchive;
}

}  // namespace

SessionLoopSeams SiteSessions(RecorderSite site, const std::string& url) {
    SessionLoopSeams seams;
    seams.makeClient = [site, url](boost::asio::io_context& io) -> std::unique_ptr<rtmp::Client> {
        if (site == RecorderSite::NicoLive) return std::make_unique<nico::NicoClient>(io, url);
        return std::make_unique<lumicast::LumicastClient>(io, url);
    };
    seams.sleep = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
    return seams;
}

int RunSessionLoop(const boost::program_options::variables_map& options, const std::shared_ptr<ILogger>& logger,
                   const std::string& url, const SessionLoopSeams& seams) {
    const std::int64_t retireMinutes = OptionMinutes(options, "retire-time");
    const std::int64_t retryMinutes = OptionMinutes(options, "retry-interval");
    // The start counts as the last time online, so a broadcast that never sends media also reaches
    // the limit.
    std::int64_t offlineStart = platform::UnixTimeNow();
    for (;;) {
        bool dataReceived = false;
        {
            // The client goes before its context.
            boost::asio::io_context io;
            const std::unique_ptr<rtmp::Client> client = seams.makeClient(io);
            client->SetLogger(logger);
            if (options.count("output-dir")) client->SetOutputDirectory(options["output-dir"].as<std::string>());
            WriteLog(logger, L"ダウンロードを開始します。");
            WriteLog(logger, "URL: %s", url);
            if (client->Initialize()) RunSession(io, logger);
            // Asked while the client still exists, and also after a failed Initialize.
            if (IsTimeshift(*client)) {
                WriteLog(logger, L"タイムシフト動画のダウンロード時は自動再試行はオフになります。");
                break;
            }
            dataReceived = client->DataReceived();
        }
        if (retireMinutes == 0 || retryMinutes == 0) break;
        if (dataReceived) offlineStart = platform::UnixTimeNow();
        const std::int64_t offline = platform::UnixTimeNow() - offlineStart;
        // With 10 retire and 3 retry minutes and sessions that end at once without media, the
        // checks come at about 0, 3, 6, 9 and 12 minutes; the last finds 720 > 600 seconds and
        // ends the loop. Exactly 600 would still retry.
        if (offline > retireMinutes * kSecondsPerMinute) {
            WriteLog(logger, L"%d分間オフライン状態が続いた為、終了します。", static_cast<int>(retireMinutes));
            break;
        }
        // Within the retire time, so the minutes fit.
        WriteLog(logger, L"現在オフライン状態が%d分間続いています。", static_cast<int>(offline / kSecondsPerMinute));
        WriteLog(logger, L"次の再試行まで待機します... (%d分)", static_cast<int>(retryMinutes));
        seams.sleep(std::chrono::milliseconds(retryMinutes * kMillisecondsPerMinute));
    }
    return kExitDone;
}
