#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Where the recorder's connections find a server's addresses. The system's resolver answers
// unless a host override is installed. The program installs none yet: the host-override table of
// the HTTP layer is meant to be installed here once it exists, so that curl and the recorder's
// sockets agree. Tests install their own to give a host several addresses.
class IHostOverride {
public:
    virtual ~IHostOverride() = default;
    // The addresses for host and port in the order to try them, or nothing to let the system
    // resolve the name. An empty list makes the host unresolvable.
    virtual std::optional<std::vector<boost::asio::ip::tcp::endpoint>> Lookup(const std::string& host,
                                                                            const std::string& port) const = 0;
};

// Installs `table` for the whole process; nullptr restores the system's answers.
void SetHostOverride(std::shared_ptr<const IHostOverride> table);

using ResolveHandler =
    std::function<void(const boost::system::error_code& error, std::vector<boost::asio::ip::tcp::endpoint> addresses)>;

// Resolves host and port for a TCP stream of any address family that the machine has an address
// of, and calls `handler` through the resolver's executor: with the addresses, or with the error
// and no address.
void AsyncResolveHost(boost::asio::ip::tcp::resolver& resolver, const std::string& host, const std::string& port,
                      ResolveHandler handler);
