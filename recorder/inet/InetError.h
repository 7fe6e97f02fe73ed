#pragma once

#include <stdexcept>

// A download of the recorder's internet helpers failed; the message says why.
class EInetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
