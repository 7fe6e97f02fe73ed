/*
 * Tries TCP addresses in order, each failed attempt starting the next from its completion handler.
 * That handler shares ownership of the Attempts, which keeps the addresses and the caller's
 * handler alive; the socket is only referenced and must outlive the attempts.
 */
#include "recorder/inet/ConnectInTurn.h"

#include <memory>

namespace {

struct Attempts {
    boost::asio::ip::tcp::socket& socket;
    std::vector<boost::asio::ip::tcp::endpoint> addresses;
    ConnectHandler handler;
};

void ConnectTo(const std::shared_ptr<Attempts>& attempts, std::size_t index) {
    boost::system::error_code ignored;
    attempts->socket.close(ignored);  // a socket that failed to connect cannot try again
    attempts->socket.async_connect(
        attempts->addresses[index], [attempts, index](const boost::system::error_code& error) {
            // async_connect reopens the socket itself, so a plain refusal still finds it open
            // here.
            if (error && attempts->socket.is_open() && index + 1 < attempts->addresses.size()) {
                ConnectTo(attempts, index + 1);
                return;
            }
            attempts->handler(error);
        });
}

}  // namespace

void AsyncConnectInTurn(boost::asio::ip::tcp::socket& socket, std::vector<boost::asio::ip::tcp::endpoint> addresses,
                        ConnectHandler handler) {
    ConnectTo(std::make_shared<Attempts>(Attempts{socket, std::move(addresses), std::move(handler)}), 0);
}
