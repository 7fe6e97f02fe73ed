/*
 * Resolves a host from the override table or through Asio, both ways ending in one call of the
 * handler with a plain list of endpoints. The table's answer is known at once but is posted, so
 * the handler does not run inside AsyncResolveHost on either way.
 */
#include "recorder/inet/HostResolver.h"

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <optional>

#include "platform/net/HostOverrides.h"
#include "platform/text/Number.h"

namespace {

using boost::asio::ip::tcp;

// The table's answer for host and port; nothing when the port is no number or no entry applies.
std::optional<platform::HostOverride> Override(const std::string& host, const std::string& port) {
    const auto number = platform::ParseNumber<std::uint16_t>(port);
    // A service name such as "http" is no number, so it skips the table and goes to the resolver.
    if (!number) return std::nullopt;
    return platform::FindHostOverride(host, *number);
}

}  // namespace

void AsyncResolveHost(tcp::resolver& resolver, const std::string& host, const std::string& port,
                      ResolveHandler handler) {
    if (const auto override = Override(host, port)) {
        std::vector<tcp::endpoint> addresses;
        boost::system::error_code error;
        if (override->unresolvable) error = boost::asio::error::host_not_found;
        for (const std::string& address : override->addresses) {
            // The port is the entry's, not the one asked for. make_address takes only numeric
            // addresses and throws on other text.
            addresses.emplace_back(boost::asio::ip::make_address(address), override->port);
        }
        boost::asio::post(resolver.get_executor(), [handler = std::move(handler), error, addresses]() mutable {
            handler(error, std::move(addresses));
        });
        return;
    }
    resolver.async_resolve(host, port, tcp::resolver::address_configured,
                           [handler = std::move(handler)](const boost::system::error_code& error,
                                                          const tcp::resolver::results_type& results) {
                               // After an error the results are empty, and so is this list.
                               std::vector<tcp::endpoint> addresses;
                               for (const auto& entry : results) addresses.push_back(entry.endpoint());
                               handler(error, std::move(addresses));
                           });
}
