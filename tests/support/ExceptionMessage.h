#pragma once

#include <string>

// The message of the exception of class E (or one derived from it) that `call` raises; empty when
// it raises none. Exceptions of other classes pass on.
template <class E, class Call>
std::string MessageOf(Call&& call) {
    try {
        call();
    } catch (const E& e) {
        return e.Message;
    }
    return std::string();
}
