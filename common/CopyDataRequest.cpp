/*
 * Writes the two fields one after the other and reads them back at offsets 0 and 4, so padding in
 * the struct never reaches the bytes.
 */
#include "common/CopyDataRequest.h"

#include "platform/text/LittleEndian.h"

std::string EncodeCopyDataRequest(const TCopyDataRequest& request) {
    std::string bytes;
    platform::AppendLittleEndian(bytes, request.size);
    platform::AppendLittleEndian(bytes, request.id);
    return bytes;
}

TCopyDataRequest DecodeCopyDataRequest(const std::string& bytes) {
    char record[12] = {};
    bytes.copy(record, sizeof record);
    return {platform::ReadLittleEndian<std::uint32_t>(record), platform::ReadLittleEndian<std::int64_t>(record + 4)};
}
