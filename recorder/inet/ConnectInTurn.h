#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <vector>

using ConnectHandler = std::function<void(const boost::system::error_code& error)>;

// Connects `socket` to `addresses` (at least one) one after another until one accepts, then calls
// `handler` without error; when the last one fails, with its error. A socket that its owner closed
// meanwhile tries no further address: `handler` gets the error of the attempt under way.
void AsyncConnectInTurn(boost::asio::ip::tcp::socket& socket, std::vector<boost::asio::ip::tcp::endpoint> addresses,
                        ConnectHandler handler);
