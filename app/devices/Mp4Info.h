#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/fs/File.h"

// The few facts of an MP4 file (ISO base media file format) that the movie manager needs: the
// brand, the movie header and the visual sample description of the video track with its AVC
// configuration. Not a general parser: it follows one fixed path of boxes with positioned reads
// and keeps no buffer. Only 32-bit box sizes are read.
namespace mp4tool {

// A region of the file: the first box to look at, and the end (exclusive).
struct BoxRange {
    std::uint64_t Start = 0;
    std::uint64_t End = 0;
};

// As read, 78 bytes in file order; numbers in host order, raw runs as stored.
struct VisualSampleEntry {
    std::array<std::uint8_t, 6> Reserved{};
    std::uint16_t DataReferenceIndex = 0;
    std::uint16_t PreDefined1 = 0;
    std::uint16_t Reserved2 = 0;
    std::array<std::uint8_t, 12> PreDefined2{};
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::uint32_t HorizontalResolution = 0;
    std::uint32_t VerticalResolution = 0;
    std::uint32_t Reserved3 = 0;
    std::uint16_t FrameCount = 0;
    std::array<std::uint8_t, 32> CompressorName{};
    std::uint16_t Depth = 0;
    std::uint16_t PreDefined3 = 0;  // 0xFFFF in every valid entry
};

struct AvcConfiguration {
    std::uint8_t ConfigurationVersion = 0;
    std::uint8_t ProfileIndication = 0;  // profile_idc: 66 Baseline, 77 Main, 100 High
    std::uint8_t ProfileCompatibility = 0;
    std::uint8_t LevelIndication = 0;  // level_idc, ten times the level
};

class Mp4Info {
public:
    enum : std::int32_t { kNoVideo = 0, kAvc = 1, kMpeg4Visual = 2 };

    // Resets the fields and reads the file; true when the whole read path succeeded. The file is
    // open only during the call. Fields read before a failure keep their values.
    bool Open(const std::wstring& path);
    // The same for a path in the file system's bytes, which need not be UTF-8.
    bool Open(const std::string& path);
    // Whether a PSP plays the video of the last successful Open unchanged.
    bool IsPspPlayable() const;

    std::int32_t VideoKind = kNoVideo;  // decided by the last video track of the file
    std::array<char, 4> MajorBrand{};
    std::uint32_t MinorVersion = 0;
    std::uint64_t CreationTime = 0;
    std::uint64_t ModificationTime = 0;
    std::uint32_t TimeScale = 0;  // units per second
    std::uint64_t Duration = 0;   // in time-scale units
    std::uint32_t Rate = 0;       // 16.16 fixed point
    std::uint16_t Volume = 0;     // 8.8 fixed point
    std::uint16_t Reserved1 = 0;
    std::array<std::uint32_t, 2> Reserved2{};
    std::array<std::uint32_t, 9> Matrix{};
    std::array<std::uint32_t, 6> PreDefined{};
    std::uint32_t NextTrackId = 0;
    mp4tool::VisualSampleEntry VisualSampleEntry;
    mp4tool::AvcConfiguration AvcConfiguration;

private:
    // The content of the first box of `type` among the siblings of `range`; the file position is
    // then at that content. A box of size 0, one smaller than its header (8 bytes, 16 with a 64-bit
    // size) or one past the range ends the search.
    bool FindBox(const BoxRange& range, const char (&type)[5], BoxRange& content);
    bool ReadMovieHeader(const BoxRange& file);
    bool ReadTrack(const BoxRange& track);
    bool ReadVisualSampleEntry();

    bool ReadBytes(void* buffer, std::size_t count);
    // A big-endian number; `value` is left alone on a short read.
    template <class Number>
    bool ReadNumber(Number& value);
    bool ReadU8(std::uint8_t& value);
    bool ReadU16(std::uint16_t& value);
    bool ReadU32(std::uint32_t& value);
    bool ReadU64(std::uint64_t& value);
    bool ReadFullBoxHeader(std::uint8_t& version);
    // The new position, 0 when the seek fails.
    std::uint64_t Seek(std::uint64_t offset);

    platform::File File;
};

}  // namespace mp4tool
