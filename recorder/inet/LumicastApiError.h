#pragma once

#include <stdexcept>

namespace lumicast {

// A look-up at the Lumicast service failed; the message says why.
class ELumicastApiError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace lumicast
