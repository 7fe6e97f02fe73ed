// Records one RTMP stream with the test client, as orbitClipRec would: its Unicode log goes to the
// standard output. Arguments: host port application stream output-folder.
#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <exception>
#include <memory>

#include "recorder/log/UnicodeLogger.h"
#include "tests/recorder/TestClient.h"

int main(int argc, char* argv[]) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s host port application stream output-folder\n", argv[0]);
        return 2;
    }
    try {
        boost::asio::io_context io;
        const auto logger = std::make_shared<UnicodeLogger>();
        TestClient client(io, {.Host = argv[1], .Port = argv[2], .App = argv[3], .Stream = argv[4], .Title = L"bench"});
        client.SetLogger(logger);
        client.SetOutputDirectory(argv[5]);
        if (client.Initialize()) io.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
