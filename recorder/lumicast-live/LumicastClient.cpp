/*
 * Supplies the Lumicast side of an RTMP session. The overrides draw on one LumicastApi object that
 * FetchStreamInfo fills, so it has to run before the server address, connect parameters and stream
 * name are asked for. FillConnectParams also starts the clock from which the first pong is timed.
 */
#include "recorder/lumicast-live/LumicastClient.h"

#include "platform/time/Clock.h"
#include "recorder/inet/TextConversion.h"

namespace lumicast {

LumicastClient::LumicastClient(boost::asio::io_context& io, const std::string& url) : rtmp::Client(io), api_(url) {}

bool LumicastClient::FetchStreamInfo() {
    api_.FetchPage();
    api_.FindChannelId();
    api_.GetStream();
    if (!api_.GetSuccess()) {
        WriteLog(Logger(), L"放送の詳細を取得できません。");
        return false;
    }
    if (api_.GetStatus() != "online") {
        WriteLog(Logger(), L"この放送は終了しています。");
        return false;
    }
    // A path that is already set is kept; the title only serves to open a file when there is none.
    if (OutputFilePath().empty()) OpenOutputFile(rectext::Utf8ToWide(api_.GetTitle()));
    return true;
}

void LumicastClient::GetServerAddress(std::string& host, std::string& port) {
    host = api_.GetRtmpHost();
    port = api_.GetRtmpPort();
}

void LumicastClient::FillConnectParams(flash::AMFValue& object, std::vector<flash::AMFValue>&) {
    object["app"] = flash::MakeString(api_.GetRtmpApp());
    object["swfUrl"] = flash::MakeString(api_.GetSwfUrl());
    object["tcUrl"] = flash::MakeString(api_.GetRtmpUrl());
    object["pageUrl"] = flash::MakeString(api_.GetPageUrl());
    object["channel"] = flash::MakeString(api_.GetChannelId());
    pongTick_ = platform::GetClock().TickCount();
}

void LumicastClient::Play() { StartPlayback({flash::MakeString(api_.GetStreamName())}); }

void LumicastClient::OnCommand(const std::string& name, const rtmp::AMFPacket&) {
    if (name != "ping") return;
    // The pong needs a command number, but its result is of no interest, so the handler is empty.
    const std::int32_t id = RegisterResultHandler([](const rtmp::AMFPacket&) {});
    rtmp::AMFPacket pong(rtmp::AMFPacket::kInvoke, {flash::MakeString("pong"), flash::MakeNumber(id), {}});
    const std::uint32_t now = platform::GetClock().TickCount();
    // The timestamp is the time since the previous pong, or since the connect for the first.
    // Unsigned subtraction stays right when the counter wraps: 0x100 - 0xFFFFFF00 = 0x200.
    pong.Timestamp = now - pongTick_;
    Send(pong, 3);
    pongTick_ = now;
    WriteLog(Logger(), ">> pong:\n%s", DumpPacket(pong));
}

}  // namespace lumicast
