#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <string>
#include <vector>

using ResolveHandler =
    std::function<void(const boost::system::error_code& error, std::vector<boost::asio::ip::tcp::endpoint> addresses)>;

// Resolves host and port for a TCP stream and calls `handler` through the resolver's executor:
// with the addresses to try in order, or with the error and no address. The host-override table
// (platform/net/HostOverrides.h) comes first, as for every HTTP request: an overridden host gets
// the table's addresses, an "unresolvable" one the resolver's host-not-found error. Otherwise the
// system resolves the name, for any address family the machine has an address of.
void AsyncResolveHost(boost::asio::ip::tcp::resolver& resolver, const std::string& host, const std::string& port,
                      ResolveHandler handler);
