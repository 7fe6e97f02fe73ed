/*
 * Reads an FLV file into memory and splits it into tags, so tests can check what the recorder
 * wrote. ReadFlvFile checks the fixed 13-byte opening, then steps from tag to tag and stops at the
 * first incomplete one, keeping those before it. The other functions filter the tags by type and
 * ask ffprobe for the codecs.
 */
#include "tests/recorder/FlvFile.h"

#include <sstream>

#include "tests/support/BigEndian.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/ScratchFolder.h"

FlvFile ReadFlvFile(const std::string& path) {
    FlvFile file;
    const std::string bytes = ReadTextFile(path);
    // The size is tested first, so the reads at fixed offsets stay inside the data.
    if (bytes.size() < 13 || bytes.compare(0, 4, "FLV\x01") != 0 || FromBigEndian(bytes, 5, 4) != 9 ||
        FromBigEndian(bytes, 9, 4) != 0) {
        return file;
    }
    file.Valid = true;
    file.Flags = static_cast<std::uint8_t>(bytes[4]);
    std::size_t at = 13;
    while (at < bytes.size()) {
        if (bytes.size() - at < 11) {
            file.Truncated = true;
            break;
        }
        FlvTag tag;
        tag.Type = static_cast<std::uint8_t>(bytes[at]);
        const std::uint32_t length = FromBigEndian(bytes, at + 1, 3);
        // The top byte follows the low three: 02 03 04 01 gives 0x01020304.
        tag.Timestamp = FromBigEndian(bytes, at + 4, 3) | FromBigEndian(bytes, at + 7, 1) << 24;
        tag.StreamId = FromBigEndian(bytes, at + 8, 3);
        // The check above guarantees 11 bytes, so this unsigned subtraction cannot wrap.
        if (bytes.size() - at - 11 < std::size_t(length) + 4) {
            file.Truncated = true;
            break;
        }
        tag.Data = bytes.substr(at + 11, length);
        tag.BackPointer = FromBigEndian(bytes, at + 11 + length, 4);
        file.Tags.push_back(std::move(tag));
        // A tag with 100 data bytes moves on by 115.
        at += 11 + length + 4;
    }
    return file;
}

std::vector<FlvTag> TagsOfType(const FlvFile& file, std::uint8_t type, std::size_t minimumSize) {
    std::vector<FlvTag> tags;
    for (const FlvTag& tag : file.Tags) {
        // Strictly more, so even the default of 0 leaves out tags without data.
        if (tag.Type == type && tag.Data.size() > minimumSize) tags.push_back(tag);
    }
    return tags;
}

std::set<std::string> ProbeCodecs(const std::string& path) {
    const auto probe =
        RunProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", path});
    std::set<std::string> codecs;
    std::istringstream lines(probe.output);
    for (std::string line; std::getline(lines, line);) codecs.insert(line);
    return codecs;
}
