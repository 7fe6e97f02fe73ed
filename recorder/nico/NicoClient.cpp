/*
 * Drives one recording of a broadcast through the methods it overrides in rtmp::Client.
 * FetchStreamInfo fills liveStatus_, opens the output file and starts the comment receiver; the
 * server address, the connect parameters and the play command are read from that same object, so
 * the fetch has to have succeeded first. In a time-shift broadcast the index inside liveStatus_
 * selects the part to play, and the end of a part moves it on until the base class takes over
 * after the last one. A slash command from the comment receiver can end the connection earlier.
 */
#include "recorder/nico/NicoClient.h"

#include <algorithm>
#include <boost/asio/post.hpp>

#include "common/SiteHosts.h"
#include "platform/text/Number.h"
#include "platform/time/UnixTime.h"
#include "recorder/log/DebugTrace.h"

namespace nico {
namespace {

constexpr std::uint64_t kCommandFreshness = 30;  // seconds a slash command stays valid

// Everything from the path's last "." replaced by `extension`; appended when it has none.
std::string ReplaceExtension(const std::string& path, const std::string& extension) {
    const std::size_t dot = path.rfind('.');
    return (dot == std::string::npos ? path : path.substr(0, dot)) + extension;
}

}  // namespace

NicoClient::NicoClient(boost::asio::io_context& io, const std::string& url)
    : rtmp::Client(io), io_(io), liveStatus_(url) {}

NicoClient::~NicoClient() = default;

bool NicoClient::FetchStreamInfo() {
    liveStatus_.Update();
    // A refusal by the API comes back as a status other than "ok" and is logged here; a failed
    // download or an unreadable answer leaves Update as an exception instead.
    if (liveStatus_.Status != "ok") {
        LogRefusal();
        return false;
    }
    if (!KnowsStream()) {
        WriteLog(Logger(), L"ライブストリームの情報を取得できません。");
        WriteLog(Logger(), L"録画できない形式の生放送です。");
        return false;
    }
    // The tickets reach the connect and play commands, whose dumps are logged.
    RegisterSecret(liveStatus_.Ticket);
    // An output path means that an earlier call has already opened the file and started the
    // comments; a repeated fetch refreshes the status and keeps both.
    if (!OutputFilePath().empty()) return true;
    // The file comes first, since StartComments derives its own path from the one of the output
    // file.
    OpenOutputFile(liveStatus_.Title);
    StartComments();
    return true;
}

void NicoClient::LogRefusal() {
    const std::string& code = liveStatus_.ErrorCode;
    if (code == "closed") WriteLog(Logger(), L"この放送は終了しています。");
    else if (code == "notlogin") WriteLog(Logger(), L"ログインしていない為、詳細を取得できませんでした。");
    else if (code == "maintenance") WriteLog(Logger(), L"メンテナンス中です。");
    else if (code == "require_community_member") {
        WriteLog(Logger(), L"コミュニティ限定放送です。この放送を視聴するにはコミュニティに入会して下さい。");
    } else {
        // Codes without a text of their own are logged as they came. The description is filled
        // from just one of the two forms of refusal that PlayerStatus reads.
        WriteLog(Logger(), L"放送の詳細を取得できません。ERROR: %hs, %hs", code, liveStatus_.ErrorDescription);
    }
}

bool NicoClient::KnowsStream() const {
    // One name that is not empty is enough. For a time-shift broadcast the last test holds
    // whenever there is a current item, because the time-shift name has a fixed ending even if the
    // file name is empty.
    if (!liveStatus_.IsArchive) return !liveStatus_.StreamName.empty() || !liveStatus_.PlayStream.empty();
    return !liveStatus_.GetCurrentFileName().empty() || !liveStatus_.GetCurrentPlayPath().empty() ||
           !liveStatus_.GetCurrentTimeshiftName().empty();
}

// The comments go beside the first file, also when a time-shift broadcast moves on to others.
void NicoClient::StartComments() {
    // With an output file "a.flv" the comments go to "a.xml".
    comments_ = std::make_unique<CommentClient>(liveStatus_, io_, ReplaceExtension(OutputFileSystemPath(), ".xml"));
    comments_->SetLogger(Logger().lock());
    comments_->SetCommandHandler([this](const std::string& command, const std::string& date,
                                        const std::string& premium) { SlashCommand(command, date, premium); });
}

void NicoClient::GetServerAddress(std::string& host, std::string& port) {
    host = liveStatus_.RtmpHost;
    port = liveStatus_.RtmpPort;
}

void NicoClient::FillConnectParams(flash::AMFValue& object, std::vector<flash::AMFValue>& extra) {
    object["app"] = flash::MakeString(liveStatus_.RtmpApp);
    object["swfUrl"] =
        flash::MakeString(std::string("http://") + sitehosts::kNicoLiveHost + "/liveplayer.swf?rev=20100825.0");
    object["tcUrl"] = flash::MakeString(liveStatus_.RtmpUrl);
    object["pageUrl"] = flash::MakeString(liveStatus_.WatchUrl);
    extra.push_back(flash::MakeString(liveStatus_.Ticket));
}

void NicoClient::Play() {
    const PlayerStatus& status = liveStatus_;
    if (status.IsRtmpContent) {
        std::vector<flash::AMFValue> notice;
        if (status.IsArchive) {
            notice = {flash::MakeString(status.GetCurrentServerUrl()), flash::MakeString(status.GetCurrentPlayPath()),
                      flash::MakeString(status.GetCurrentTimeshiftName()), flash::MakeNumber(0)};
        } else {
            notice = {flash::MakeString(status.ContentServerUrl), flash::MakeString(status.StreamName),
                      flash::MakeString(status.PlayStream), flash::MakeNumber(-2)};
        }
        // The notice goes out before playback starts and is sent just for content that names a
        // server of its own; its fields come from the current item in a time-shift broadcast and
        // from the main content in a live one.
        SendFlexCommand("nlPlayNotice", std::move(notice), 0, 3);
    }
    std::vector<flash::AMFValue> stream;
    // For a live "rtmp" content both names are the same; an "akamai" content sets StreamName
    // alone, as the stream's name, "?" and its ticket, which is why the flag decides between the
    // two fields.
    if (!status.IsArchive) {
        stream = {flash::MakeString(status.IsRtmpContent ? status.PlayStream : status.StreamName),
                  flash::MakeNumber(-2)};
    } else if (status.IsRtmpContent) {
        stream = {flash::MakeString(status.GetCurrentTimeshiftName())};
    } else {
        stream = {flash::MakeString(status.GetCurrentPlayPath()), flash::MakeNumber(0)};
    }
    StartPlayback(std::move(stream));
}

void NicoClient::OnPlayStatus(const std::string& name, const flash::AMFValue& value) {
    if (liveStatus_.IsArchive && name == "onPlayStatus" &&
        flash::SafeString(value["code"]) == "NetStream.Play.Complete") {
        // The index has to move before the new stream is created, because Play asks for the
        // current item through it. With two parts it goes from 0 to 1 and a new file is opened; at
        // the next end it reaches 2, goes back to 0 and the base class handles the event.
        ++liveStatus_.QuesheetIndex;
        if (liveStatus_.QuesheetIndex < liveStatus_.Quesheet.size()) {
            OpenOutputFile(liveStatus_.Title);
            CloseStream();
            CreateStream();
            return;
        }
        liveStatus_.QuesheetIndex = 0;
    }
    rtmp::Client::OnPlayStatus(name, value);
}

void NicoClient::DoShutdown() {
    DebugTrace("[NicoClient] DoShutdown()");
    // Posted so that the receiver is shut down from within the context's handlers. The call holds
    // a plain pointer, so comments_ has to stay in place until it has run.
    if (comments_) boost::asio::post(io_, [comments = comments_.get()] { comments->Shutdown(); });
}

void NicoClient::SlashCommand(const std::string& command, const std::string& date, std::string premium) {
    DebugTrace("[NicoClient] SlashCommand:%s", command);
    if (premium != "2" && premium != "3") return;
    if (const auto seconds = platform::ParseNumber<std::int64_t>(date)) {
        // In unsigned arithmetic the difference of any two dates is exact.
        const std::int64_t now = platform::UnixTimeNow();
        const auto later = static_cast<std::uint64_t>(std::max(*seconds, now));
        const std::uint64_t difference = later - static_cast<std::uint64_t>(std::min(*seconds, now));
        DebugTrace("[NicoClient] Command time diff: %I64u", difference);
        // Distance counts in both directions, and the limit itself is too far: at time 1000, the
        // dates 971 to 1029 pass, while 970 and 1030 are ignored.
        if (difference >= kCommandFreshness) return;
    }
    if (command != "/disconnect") return;
    DebugTrace("[NicoClient] /disconnect");
    WriteLog(Logger(), L"放送が終了しました。");
    EndConnection();
}

}  // namespace nico
