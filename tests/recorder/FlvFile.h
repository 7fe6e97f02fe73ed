#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// An FLV file as the recorder wrote it, read back for the tests.
struct FlvTag {
    std::uint8_t Type = 0;
    std::uint32_t Timestamp = 0;
    std::uint32_t StreamId = 0;
    std::string Data;
    std::uint32_t BackPointer = 0;
};

struct FlvFile {
    bool Valid = false;  // the signature, version, header size and first back-pointer are right
    std::uint8_t Flags = 0;
    std::vector<FlvTag> Tags;
    bool Truncated = false;  // the file ends inside a tag
};

FlvFile ReadFlvFile(const std::string& path);

// The tags of that type; with `minimumSize`, only those of more data bytes.
std::vector<FlvTag> TagsOfType(const FlvFile& file, std::uint8_t type, std::size_t minimumSize = 0);

// The codecs of the file's streams as ffprobe names them ("h264", "mp3").
std::set<std::string> ProbeCodecs(const std::string& path);
