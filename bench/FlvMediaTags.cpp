/*
 * Walks an FLV file tag by tag to list its media tags, compare two such lists, and find where the
 * first media tag ends. One walker serves both file readers: each asks for a header, then must
 * read or skip exactly that tag's payload before asking again, since the stream's position is the
 * only record of where the next tag starts. The comparison works on the finished lists alone and
 * opens no file.
 */
#include "bench/FlvMediaTags.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <string_view>

namespace {

constexpr std::size_t kFileHeaderSize = 9;
constexpr std::size_t kTagHeaderSize = 11;
constexpr std::size_t kBackPointerSize = 4;
constexpr std::uint8_t kAudio = 8;
constexpr std::uint8_t kVideo = 9;

// Earlier bytes move up by eight bits for each new one, so 00 01 02 gives 258. A count above 4
// would push the first bytes out of the result.
std::uint32_t BigEndian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

// Walks the tags of an FLV file: the header's own size and the first back-pointer first.
class TagWalker {
public:
    explicit TagWalker(const std::string& path) : file_(path, std::ios::binary) {
        unsigned char header[kFileHeaderSize];
        if (!file_.read(reinterpret_cast<char*>(header), sizeof header) ||
            std::string_view(reinterpret_cast<const char*>(header), 3) != "FLV") {
            // The failed state makes Good() false, so the callers' loops end before their first
            // tag.
            file_.setstate(std::ios::failbit);
            return;
        }
        // The header states its own size in its last four bytes: with 9 there, the first tag
        // starts at 9 + 4 = 13.
        file_.seekg(BigEndian(header + 5, 4) + kBackPointerSize);
    }

    // The next tag's header; false at the end of what the file holds whole.
    bool Next(std::uint8_t& type, std::uint32_t& size) {
        unsigned char header[kTagHeaderSize];
        if (!file_.read(reinterpret_cast<char*>(header), sizeof header)) return false;
        type = header[0];
        size = BigEndian(header + 1, 3);
        return true;
    }

    // The payload of the tag whose header was just read, with its back-pointer.
    bool ReadPayload(std::string& payload, std::uint32_t size) {
        payload.resize(size);
        if (!file_.read(payload.data(), size)) return false;
        // Reaching the end of the file here sets only eofbit, so a whole payload with a cut
        // back-pointer still counts; Good() then ends the walk.
        return static_cast<bool>(file_.ignore(kBackPointerSize));
    }

    bool SkipPayload(std::uint32_t size) {
        return static_cast<bool>(file_.seekg(size + kBackPointerSize, std::ios::cur));
    }

    std::uint64_t Position() { return static_cast<std::uint64_t>(file_.tellg()); }
    bool Good() const { return file_.good(); }

private:
    std::ifstream file_;
};

bool KeptByRecorders(std::uint8_t type, std::size_t size) {
    return (type == kAudio && size > 1) || (type == kVideo && size > 5);
}

}  // namespace

std::vector<MediaTag> ReadMediaTags(const std::string& path) {
    std::vector<MediaTag> tags;
    TagWalker walker(path);
    std::string payload;
    std::uint8_t type = 0;
    std::uint32_t size = 0;
    while (walker.Good() && walker.Next(type, size)) {
        if (!KeptByRecorders(type, size)) {
            if (!walker.SkipPayload(size)) break;
            continue;
        }
        if (!walker.ReadPayload(payload, size)) break;
        tags.push_back({type, size, std::hash<std::string>{}(payload)});
    }
    return tags;
}

// Greedy and in order: source A B C D against recorded A C X gives 2 matched, 2 lost (B passed
// over, D left at the end) and 1 extra.
TagComparison CompareMediaTags(const std::vector<MediaTag>& source, const std::vector<MediaTag>& recorded) {
    TagComparison comparison;
    std::size_t next = 0;  // the first source tag not matched or passed over yet
    for (const MediaTag& tag : recorded) {
        const auto found = std::find(source.begin() + static_cast<std::ptrdiff_t>(next), source.end(), tag);
        if (found == source.end()) {
            // next stays put, so an unknown tag uses up no source tags.
            ++comparison.extra;
            continue;
        }
        const auto at = static_cast<std::size_t>(found - source.begin());
        comparison.lost += at - next;
        ++comparison.matched;
        next = at + 1;
    }
    comparison.lost += source.size() - next;
    return comparison;
}

std::uint64_t FirstMediaTagEnd(const std::string& path) {
    TagWalker walker(path);
    std::uint8_t type = 0;
    std::uint32_t size = 0;
    while (walker.Good() && walker.Next(type, size)) {
        if (!walker.SkipPayload(size)) return 0;
        if (type == kAudio || type == kVideo) {
            // seekg past the end succeeds: the tag is whole only when the file reaches its end.
            const std::uint64_t end = walker.Position();
            std::ifstream file(path, std::ios::binary | std::ios::ate);
            return static_cast<std::uint64_t>(file.tellg()) >= end ? end : 0;
        }
    }
    return 0;
}
