/*
 * Checks that AsyncConnectInTurn walks down an address list until one accepts, reports the last
 * error when none does, and gives up once its socket is closed. Connect starts the attempt, lets
 * the test interfere, then runs the context until no work is left, so the outcome is final when it
 * returns.
 */
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "recorder/inet/ConnectInTurn.h"

namespace {

using boost::asio::ip::tcp;

const boost::asio::ip::address kLoopback = boost::asio::ip::make_address("127.0.0.1");

// An address on loopback that nothing listens on: a port taken and given back.
tcp::endpoint Refusing(boost::asio::io_context& io) {
    tcp::acceptor taken(io, tcp::endpoint(kLoopback, 0));
    return taken.local_endpoint();
}

struct Outcome {
    bool called = false;
    boost::system::error_code error;
};

class ConnectInTurnTest : public ::testing::Test {
protected:
    // Connects to `addresses`; `beforeRun` may meddle first.
    Outcome Connect(std::vector<tcp::endpoint> addresses, const std::function<void()>& beforeRun = {}) {
        Outcome outcome;
        AsyncConnectInTurn(socket, std::move(addresses), [&](const boost::system::error_code& error) {
            outcome.called = true;
            outcome.error = error;
        });
        // Completion handlers run only inside io.run(), so this acts while the first attempt is
        // still pending.
        if (beforeRun) beforeRun();
        io.run();
        return outcome;
    }

    boost::asio::io_context io;
    // Nothing calls accept: the system completes connections to a listening port by itself, which
    // is enough for the client to succeed.
    tcp::acceptor listening{io, tcp::endpoint(kLoopback, 0)};
    tcp::socket socket{io};
};

TEST_F(ConnectInTurnTest, TriesTheAddressesUntilOneAccepts) {
    const Outcome outcome = Connect({Refusing(io), Refusing(io), listening.local_endpoint()});
    EXPECT_TRUE(outcome.called);
    EXPECT_FALSE(outcome.error) << outcome.error.message();
    EXPECT_EQ(socket.remote_endpoint(), listening.local_endpoint());
}

TEST_F(ConnectInTurnTest, GivesTheErrorOfTheLastAddress) {
    const Outcome outcome = Connect({Refusing(io), Refusing(io)});
    EXPECT_TRUE(outcome.called);
    EXPECT_EQ(outcome.error, boost::asio::error::connection_refused);
}

TEST_F(ConnectInTurnTest, ASocketClosedMeanwhileTriesNoFurtherAddress) {
    // The second address would accept, so a socket that is still closed at the end shows it was
    // not tried.
    const Outcome outcome = Connect({Refusing(io), listening.local_endpoint()}, [this] { socket.close(); });
    EXPECT_TRUE(outcome.called);
    EXPECT_TRUE(outcome.error);
    EXPECT_FALSE(socket.is_open()) << "a further attempt opens the socket again";
}

}  // namespace
