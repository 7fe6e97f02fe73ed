#pragma once

#include <stdexcept>

namespace nico {

// The player status of a niconico live broadcast could not be had or read; the message says why.
class ENicoApiError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace nico
