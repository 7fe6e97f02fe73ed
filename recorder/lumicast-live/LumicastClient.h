#pragma once

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "recorder/inet/LumicastApi.h"
#include "recorder/rtmp/Client.h"

namespace lumicast {

// The recording session of a Lumicast live channel: LumicastApi finds the stream, and the
// server's "ping" commands get their "pong".
class LumicastClient : public rtmp::Client {
public:
    LumicastClient(boost::asio::io_context& io, const std::string& url);

protected:
    bool FetchStreamInfo() override;
    void GetServerAddress(std::string& host, std::string& port) override;
    void FillConnectParams(flash::AMFValue& object, std::vector<flash::AMFValue>& extra) override;
    void Play() override;
    void OnCommand(const std::string& name, const rtmp::AMFPacket& packet) override;

private:
    LumicastApi api_;
    std::uint32_t pongTick_ = 0;  // of the connect, then of the last pong
};

}  // namespace lumicast
