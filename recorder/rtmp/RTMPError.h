#pragma once

#include <stdexcept>

namespace rtmp {

// The server's answers do not let the session go on; the message says why.
class ERTMPError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace rtmp
