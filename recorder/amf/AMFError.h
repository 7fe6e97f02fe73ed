#pragma once

#include <stdexcept>

namespace flash {

// An AMF value cannot be used, decoded or encoded; the message says why.
class EAMFError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The input holds an AMF type the codec does not read.
class EAMFNotImplemented : public EAMFError {
public:
    using EAMFError::EAMFError;
};

}  // namespace flash
