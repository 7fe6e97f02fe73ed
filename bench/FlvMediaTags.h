#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The media tags of an FLV file as the benchmarks compare recordings with their source: audio tags
// of more than 1 byte and video tags of more than 5 (what a recorder keeps), by type, size and a
// hash of the payload. Files are read a tag at a time, so recordings of hundreds of MB cost no
// more memory than their largest tag.
struct MediaTag {
    std::uint8_t type = 0;
    std::size_t size = 0;
    std::size_t hash = 0;
    bool operator==(const MediaTag&) const = default;
};

// Every media tag of the file, in order; an unreadable file or a cut last tag ends the list.
std::vector<MediaTag> ReadMediaTags(const std::string& path);

// How a recording's media tags compare with its source's.
struct TagComparison {
    std::size_t matched = 0;  // source tags found in the recording, in order
    std::size_t lost = 0;     // source tags the recording lacks or holds with another payload
    std::size_t extra = 0;    // recording tags that match no source tag in order

    bool Exact() const { return lost == 0 && extra == 0; }
};
TagComparison CompareMediaTags(const std::vector<MediaTag>& source, const std::vector<MediaTag>& recorded);

// Where the file's first audio or video tag (of any size) ends, once the file holds it whole; 0
// before that.
std::uint64_t FirstMediaTagEnd(const std::string& path);
