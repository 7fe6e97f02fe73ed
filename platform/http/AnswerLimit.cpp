/*
 * Grows the body by doubling, with its capacity capped at the limit.
 */
#include "platform/http/AnswerLimit.h"

#include <algorithm>

namespace platform {

bool AppendWithinAnswerLimit(std::string& body, const char* data, std::size_t size) {
    // Subtracting cannot wrap round for a huge size, as adding could; the body must already be
    // within the limit.
    if (size > kMaxAnswerInMemory - body.size()) {
        std::string().swap(body);
        return false;
    }
    const std::size_t needed = body.size() + size;
    if (needed > body.capacity()) body.reserve(std::min(kMaxAnswerInMemory, std::max(needed, 2 * body.capacity())));
    body.append(data, size);
    return true;
}

}  // namespace platform
