#pragma once

#include <stdexcept>

namespace flv {

// The FLV file cannot be written: "Can't open file.", "Write error." or "Seek ERROR.".
class EFLVError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace flv
