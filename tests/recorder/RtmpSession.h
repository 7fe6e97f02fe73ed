#pragma once

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <memory>
#include <string>

#include "tests/recorder/FlvFile.h"
#include "tests/recorder/RecordingLogger.h"
#include "tests/recorder/TestClient.h"
#include "tests/support/ScratchFolder.h"

// A test that runs test clients on one I/O context: their log lines, their trace and the files
// they record into a scratch folder.
class RtmpSession : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A client of the target that logs into `logger` and records into `folder`.
    std::unique_ptr<TestClient> MakeClient(TestTarget target);
    // Starts the session and runs the context until it has no more work, at most `limit`; an
    // error that ended the session is thrown on.
    void Record(TestClient& client, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Record, expecting an error of type E; its message.
    template <class E>
    std::string RecordExpectingError(TestClient& client);

    // Everything traced so far.
    std::string Trace() const { return ReadTextFile(tracePath_); }
    FlvFile Recording(const TestClient& client) const;

    // The I/O context of the clients of the session.
    boost::asio::io_context& io() { return *context_; }
    // A new context for the next session. Once an error ended a session, its context must never
    // run again (the destroyed client's handlers are dropped with it), as in the recorder. The
    // clients of the old context must be gone.
    void NextSession() { context_ = std::make_unique<boost::asio::io_context>(); }

    ScratchFolder folder;
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();

private:
    std::unique_ptr<boost::asio::io_context> context_ = std::make_unique<boost::asio::io_context>();
    std::string tracePath_;
};

template <class E>
std::string RtmpSession::RecordExpectingError(TestClient& client) {
    try {
        Record(client);
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "another error: " << e.what();
        return "<another error>";
    }
    ADD_FAILURE() << "no error";
    return "<no error>";
}
