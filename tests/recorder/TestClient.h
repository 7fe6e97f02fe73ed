#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "recorder/rtmp/Client.h"

// Where the test client records from.
struct TestTarget {
    std::string Host = "127.0.0.1";
    std::string Port;
    std::string App = "live";
    std::string Stream = "stream";
    std::wstring Title = L"My Show";
    std::string Ticket;  // when set, an extra connect argument kept out of the logs
};

// The RTMP session without a site: it opens its file in FetchStreamInfo, fills "app" and
// "tcUrl", and plays the given stream. It keeps what a test wants to see of the session.
class TestClient : public rtmp::Client {
public:
    TestClient(boost::asio::io_context& io, TestTarget target);

    using rtmp::Client::CloseStream;
    using rtmp::Client::DumpPacket;
    using rtmp::Client::OpenOutputFile;
    using rtmp::Client::OutputFilePath;
    using rtmp::Client::StreamId;

    // Run once the play command is queued.
    std::function<void()> OnPlaying;
    // FetchStreamInfo answers false.
    bool Decline = false;

    int FetchCount = 0;
    int ShutdownCount = 0;
    std::vector<std::pair<std::string, rtmp::AMFPacket>> Commands;  // those the base left over

protected:
    bool FetchStreamInfo() override;
    void GetServerAddress(std::string& host, std::string& port) override;
    void FillConnectParams(flash::AMFValue& object, std::vector<flash::AMFValue>& extra) override;
    void Play() override;
    void OnCommand(const std::string& name, const rtmp::AMFPacket& packet) override;
    void DoShutdown() override;

private:
    TestTarget target_;
};
