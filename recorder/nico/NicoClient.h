#pragma once

#include <boost/asio/io_context.hpp>
#include <memory>
#include <string>
#include <vector>

#include "recorder/nico/CommentClient.h"
#include "recorder/nico/PlayerStatus.h"
#include "recorder/rtmp/Client.h"

namespace nico {

// The recording session of a niconico live broadcast: the player status says where the stream
// is, the comment receiver writes the comments beside the first FLV file, and a time-shift
// broadcast moves on from one recorded part to the next, each into a file of its own.
class NicoClient : public rtmp::Client {
public:
    // ENicoApiError "Invalid live_id string." when the URL names no broadcast.
    NicoClient(boost::asio::io_context& io, const std::string& url);
    ~NicoClient() override;

    PlayerStatus GetPlayerStatus() const { return liveStatus_; }

protected:
    bool FetchStreamInfo() override;
    void GetServerAddress(std::string& host, std::string& port) override;
    void FillConnectParams(flash::AMFValue& object, std::vector<flash::AMFValue>& extra) override;
    void Play() override;
    void OnPlayStatus(const std::string& name, const flash::AMFValue& value) override;
    void DoShutdown() override;

    // A slash command of the comment stream: "/disconnect" of the broadcaster (premium 2 or 3,
    // dated within 30 s) ends the session.
    void SlashCommand(const std::string& command, const std::string& date, std::string premium);

private:
    // Tells why the API refused the broadcast.
    void LogRefusal();
    bool KnowsStream() const;
    void StartComments();

    boost::asio::io_context& io_;
    PlayerStatus liveStatus_;
    std::unique_ptr<CommentClient> comments_;
};

}  // namespace nico
