/*
 * Gives each test a trace file in its scratch folder, lets its clients run on one I/O context
 * until no work is left, and prints the log and trace when the test failed.
 */
#include "tests/recorder/RtmpSession.h"

#include <cstdio>
#include <cstdlib>

#include "platform/debug/DebugTrace.h"
#include "platform/text/Encoding.h"

void RtmpSession::SetUp() {
    tracePath_ = folder / "trace.log";
    setenv(platform::kTraceFileVariable, tracePath_.c_str(), 1);
}

void RtmpSession::TearDown() {
    if (HasFailure()) {
        std::string log;
        for (const std::string& line : logger->Lines()) log += line + "\n";
        const std::string dump = "--- log\n" + log + "--- trace\n" + Trace() + "---\n";
        std::fwrite(dump.data(), 1, dump.size(), stdout);
    }
    unsetenv(platform::kTraceFileVariable);
}

std::unique_ptr<TestClient> RtmpSession::MakeClient(TestTarget target) {
    auto client = std::make_unique<TestClient>(io(), std::move(target));
    client->SetLogger(logger);
    client->SetOutputDirectory(folder.path());
    return client;
}

void RtmpSession::Record(TestClient& client, std::chrono::milliseconds limit) {
    ASSERT_TRUE(client.Initialize());
    // run_for returns early when the context runs out of work, which also stops it; after a
    // timeout it isn't stopped and the check below fails.
    io().run_for(limit);
    EXPECT_TRUE(io().stopped()) << "the session was still running after " << limit.count() << " ms";
}

FlvFile RtmpSession::Recording(const TestClient& client) const {
    return ReadFlvFile(platform::WideToUtf8(client.OutputFilePath()));
}
