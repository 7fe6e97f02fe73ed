/*
 * Starts a real nginx on loopback ports for recorder tests and feeds it with ffmpeg. The
 * constructor writes the configuration into the caller's folder and tries Start until both servers
 * accept a connection, the attempts run out or a failure has another cause than a taken port. It
 * reports failure through Ready() rather than by throwing for it, so a caller checks that before
 * using the ports. MakeClip then produces a file which PublishLive can send to one of the servers.
 */
#include "tests/recorder/NginxRtmpPeer.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <thread>

#include "platform/fs/FileTree.h"
#include "platform/text/Replace.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/ScratchFolder.h"

namespace {

using boost::asio::ip::tcp;

constexpr int kAttempts = 5;

// Binding to port 0 lets the system choose. The acceptor closes on return, so another program can
// take the port before nginx binds it, which is why the constructor retries.
std::string FreePort() {
    boost::asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    return std::to_string(acceptor.local_endpoint().port());
}

// The error_code overload makes a refused connection a plain false instead of an exception, as
// refusals are normal while nginx starts.
bool Accepts(const std::string& port) {
    boost::asio::io_context io;
    tcp::socket socket(io);
    boost::system::error_code error;
    socket.connect(
        tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::stoi(port))), error);
    return !error;
}

std::string Fill(std::string text, const std::string& name, const std::string& value) {
    platform::ReplaceAll<char>(text, name, value);
    return text;
}

}  // namespace

NginxRtmpPeer::NginxRtmpPeer(const std::string& folder) : folder_(folder) {
    platform::MakeFolders(MediaFolder());
    WriteTextFile(folder_ + "/applications.conf",
                  Fill(ReadTextFile(ORBITCLIP_PEERS_DIR "/nginx-rtmp-applications.conf.in"), "@FOLDER@", folder_));
    for (int attempt = 0; attempt < kAttempts && !ready_; ++attempt) {
        // The log grows across attempts. Searching from its length before this one keeps an
        // earlier "Address already in use" from excusing a different failure now.
        const std::size_t logged = ErrorLog().size();
        ready_ = Start();
        // Only a port taken between the pick and nginx's bind is worth another try.
        if (!ready_ && ErrorLog().find("Address already in use", logged) == std::string::npos) break;
    }
}

bool NginxRtmpPeer::Start() {
    port128_ = FreePort();
    // The first port is already released again, so the system may hand out the same number twice.
    do port4096_ = FreePort();
    while (port4096_ == port128_);
    std::string config = ReadTextFile(ORBITCLIP_PEERS_DIR "/nginx-rtmp.conf.in");
    config = Fill(config, "@MODULE@", NGINX_RTMP_MODULE);
    config = Fill(config, "@FOLDER@", folder_);
    config = Fill(config, "@PORT_128@", port128_);
    config = Fill(config, "@PORT_4096@", port4096_);
    const std::string configPath = folder_ + "/nginx.conf";
    WriteTextFile(configPath, config);

    // With -e, messages nginx writes before it has read the configuration also land in the file
    // ErrorLog() reads.
    nginx_ = std::make_unique<BackgroundProgram>(
        std::vector<std::string>{NGINX_PROGRAM, "-p", folder_, "-e", folder_ + "/error.log", "-c", configPath});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // Checked before the ports, because a foreign program holding them would accept
        // connections as well.
        if (!nginx_->Running()) break;  // a port was taken meanwhile, or the setup is broken
        if (Accepts(port128_) && Accepts(port4096_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    nginx_.reset();
    return false;
}

std::string NginxRtmpPeer::ErrorLog() const { return ReadTextFile(folder_ + "/error.log"); }

std::string NginxRtmpPeer::AccessLog() const { return ReadTextFile(folder_ + "/access.log"); }

bool MakeClip(const std::string& path, int seconds) {
    const std::string duration = std::to_string(seconds);
    // The path must not exist yet: with -nostdin and no -y, ffmpeg exits rather than overwrite a
    // file. Both inputs are generated with the same duration, so picture and sound end together.
    const auto encoded =
        RunProgram({"ffmpeg", "-nostdin",   "-v",       "error",
                    "-f",     "lavfi",      "-i",       "testsrc=size=320x240:rate=25:duration=" + duration,
                    "-f",     "lavfi",      "-i",       "sine=frequency=440:sample_rate=44100:duration=" + duration,
                    "-c:v",   "libx264",    "-preset",  "ultrafast",
                    "-g",     "25",         "-pix_fmt", "yuv420p",
                    "-c:a",   "libmp3lame", "-b:a",     "64k",
                    "-f",     "flv",        path},
                   std::chrono::seconds(60));
    if (encoded.exitCode != 0) std::printf("ffmpeg: %s\n", encoded.output.c_str());
    return encoded.exitCode == 0;
}

std::unique_ptr<BackgroundProgram> PublishLive(const std::string& port, const std::string& stream,
                                               const std::string& clip, const std::string& seconds) {
    // The -re before the input paces reading at the clip's own speed. The -t goes after the input
    // and so limits the output, and -c copy passes the encoded tracks on unchanged.
    std::vector<std::string> command = {"ffmpeg", "-nostdin", "-v", "error", "-re", "-i", clip};
    if (!seconds.empty()) command.insert(command.end(), {"-t", seconds});
    command.insert(command.end(), {"-c", "copy", "-f", "flv", "rtmp://127.0.0.1:" + port + "/live/" + stream});
    return std::make_unique<BackgroundProgram>(command);
}
