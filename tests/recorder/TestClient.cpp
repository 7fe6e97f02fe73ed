/*
 * Fills in the site-specific steps of rtmp::Client from a fixed TestTarget, and counts or keeps
 * what passes through them for a test to check.
 */
#include "tests/recorder/TestClient.h"

TestClient::TestClient(boost::asio::io_context& io, TestTarget target) : rtmp::Client(io), target_(std::move(target)) {}

bool TestClient::FetchStreamInfo() {
    ++FetchCount;
    if (Decline) return false;
    // A path that is already set is kept, so fetching again does not open a second file.
    if (OutputFilePath().empty()) OpenOutputFile(target_.Title);
    return true;
}

void TestClient::GetServerAddress(std::string& host, std::string& port) {
    host = target_.Host;
    port = target_.Port;
}

void TestClient::FillConnectParams(flash::AMFValue& object, std::vector<flash::AMFValue>& extra) {
    object["app"] = target_.App.c_str();
    object["tcUrl"] = ("rtmp://" + target_.Host + ":" + target_.Port + "/" + target_.App).c_str();
    if (!target_.Ticket.empty()) {
        // Registered before it joins the arguments, so it is known as a secret by the time the
        // connect command can be logged.
        RegisterSecret(target_.Ticket);
        extra.push_back(flash::MakeString(target_.Ticket));
    }
}

void TestClient::Play() {
    // The empty third value holds the place of the command object; the stream name has to come
    // fourth.
    rtmp::AMFPacket play(rtmp::AMFPacket::kInvoke,
                         {flash::MakeString("play"), flash::MakeNumber(0), {}, flash::MakeString(target_.Stream)});
    play.MessageStreamId = static_cast<std::uint32_t>(StreamId());
    Send(play, 8);
    if (OnPlaying) OnPlaying();
}

void TestClient::OnCommand(const std::string& name, const rtmp::AMFPacket& packet) {
    Commands.emplace_back(name, packet);
}

void TestClient::DoShutdown() { ++ShutdownCount; }
