/*
 * Adds up received bytes and signals when an acknowledgement falls due.
 */
#include "recorder/rtmp/AckCounter.h"

namespace rtmp {

bool AckCounter::Receive(std::uint32_t bytes, std::uint32_t peerBandwidth) {
    total_ += bytes;
    // With a bandwidth of 2500000, 1250000 new bytes give false and 1250001 give true.
    if (static_cast<std::uint32_t>(total_ - atLastAck_) <= peerBandwidth / 2) return false;
    atLastAck_ = total_;
    return true;
}

}  // namespace rtmp
