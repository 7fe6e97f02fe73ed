#pragma once

#include <cstdint>

namespace rtmp {

// The bytes received on a connection, and when the peer is owed an acknowledgement: once more than
// half the peer bandwidth arrived since the last one. The count is the protocol's 32-bit sequence
// number and wraps after 4 GiB; the distance to the last acknowledgement is taken modulo 2^32,
// so acknowledgements go on across the wrap.
class AckCounter {
public:
    // Counts `bytes`; true when an acknowledgement of Total() is due now, which is then counted as
    // sent.
    bool Receive(std::uint32_t bytes, std::uint32_t peerBandwidth);
    std::uint32_t Total() const { return total_; }

private:
    std::uint32_t total_ = 0;
    std::uint32_t atLastAck_ = 0;
};

}  // namespace rtmp
