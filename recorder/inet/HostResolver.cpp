#include "recorder/inet/HostResolver.h"

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <mutex>

namespace {

std::mutex overrideMutex;
std::shared_ptr<const IHostOverride> installedOverride;

std::shared_ptr<const IHostOverride> InstalledOverride() {
    std::lock_guard lock(overrideMutex);
    return installedOverride;
}

}  // namespace

void SetHostOverride(std::shared_ptr<const IHostOverride> table) {
    std::lock_guard lock(overrideMutex);
    installedOverride = std::move(table);
}

void AsyncResolveHost(boost::asio::ip::tcp::resolver& resolver, const std::string& host, const std::string& port,
                      ResolveHandler handler) {
    using boost::asio::ip::tcp;
    if (const auto table = InstalledOverride()) {
        if (auto addresses = table->Lookup(host, port)) {
            const boost::system::error_code error =
                addresses->empty() ? boost::asio::error::host_not_found : boost::system::error_code();
            boost::asio::post(resolver.get_executor(),
                              [handler = std::move(handler), error, addresses = std::move(*addresses)]() mutable {
                                  handler(error, std::move(addresses));
                              });
            return;
        }
    }
    resolver.async_resolve(host, port, tcp::resolver::address_configured,
                           [handler = std::move(handler)](const boost::system::error_code& error,
                                                          const tcp::resolver::results_type& results) {
                               std::vector<tcp::endpoint> addresses;
                               for (const auto& entry : results) addresses.push_back(entry.endpoint());
                               handler(error, std::move(addresses));
                           });
}
