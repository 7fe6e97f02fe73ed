/*
 * Lays a request out as bytes, its size then its id, each in little-endian order.
 */
#include "app/foundation/CopyDataRequest.h"

#include "platform/text/LittleEndian.h"

std::string EncodeCopyDataRequest(const TCopyDataRequest& request) {
    std::string bytes;
    platform::AppendLittleEndian(bytes, request.size);
    platform::AppendLittleEndian(bytes, request.id);
    return bytes;
}
