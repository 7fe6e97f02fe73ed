/*
 * Turns what a window or a reservation asks for into a request the task list can run. ExpandFormat
 * settles the conversion and then the output folder, calling SetupMp3Format for the generic audio
 * command; a folder the caller has set is kept throughout.
 */
#include "app/tasks/TaskRequestDefaults.h"

#include <boost/regex.hpp>

#include "app/foundation/TranscodingFormats.h"
#include "common/SiteHosts.h"
#include "platform/text/Encoding.h"

namespace {

std::wstring Wide(const AnsiString& text) { return platform::Utf8ToWide(text); }

}  // namespace

void SetupMp3Format(TTaskRequest& request, const TAppConfig& config) {
    // The values are joined by commas because RunBuiltInCommand splits there: 192 and 44100 give
    // "Custom:ExtractMp3,192,44100".
    AnsiString command = config.AudioEncode.AlwaysEncode ? "Custom:EncodeMp3," : "Custom:ExtractMp3,";
    command += config.AudioEncode.Mp3Bitrate + "," + config.AudioEncode.Mp3SamplingRate;
    request.Format.Title = "MP3に変換";
    request.Format.Type = ftAudio;
    request.Format.Commands = {command};
    if (request.OutputFolder.empty()) request.OutputFolder = Wide(config.Dirs.Music);
}

void ExpandFormat(TTaskRequest& request, const TAppConfig& config) {
    if (!request.Format.Commands.empty() && request.Format.Commands.front() == "Custom:ConvertAudio") {
        SetupMp3Format(request, config);
    }
    // Must follow the MP3 step, which may have changed the type to ftAudio.
    if (request.OutputFolder.empty()) request.OutputFolder = GetOutputFolderForType(request.Format.Type, config.Dirs);
}

std::wstring GetOutputFolderForType(int type, const TAppConfig::TDirs& dirs) {
    switch (type) {
    case ftPsp: return Wide(dirs.Psp);
    case ftIPod: return Wide(dirs.iPod);
    case ftWii: return Wide(dirs.Wii);
    case ftAudio: return Wide(dirs.Music);
    case ftDownloadOnly: return Wide(dirs.Download);
    default: return Wide(dirs.Pc);
    }
}

// "/home#/channel/abc/live" after the site's host becomes "/channel/abc". At least one character
// is needed between the host's slash and the "#", and a bare slash after the name prevents the
// match.
std::string NormalizeLiveUrl(const std::string& url) {
    // The host's dots stay unescaped, as the site's addresses were always matched.
    static const boost::regex pattern(std::string("(https?://") + sitehosts::kLumicastWebHost +
                                      ")/.+#/channel/([^/]+)(/.+)?\\z");
    boost::smatch match;
    if (!boost::regex_search(url, match, pattern)) return url;
    return match[1].str() + "/channel/" + match[2].str();
}

TTaskRequest MakeReservationRequest(const TLiveScheduleDBRow& row) {
    TTaskRequest request;
    request.Title = row.title;
    request.Url = row.url;
    request.StartNow = true;
    request.LiveRecording = true;
    request.FormatGiven = true;
    request.RetireMinutes = row.retire_minutes;
    request.RetryIntervalMinutes = row.retry_interval_minutes;
    return request;
}
