/*
 * Tells whether a movie can go to a PSP as it is, from a few boxes of its MP4 file. Open measures
 * the file and passes it as one range to ReadMovieHeader, which narrows it box by box with FindBox
 * and hands each track to ReadTrack; IsPspPlayable then judges the fields left behind. The reads
 * share one file position: FindBox leaves it at the content it found, so the fields of a box must
 * be read before the next search.
 */
#include "app/devices/Mp4Info.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/text/Encoding.h"

namespace mp4tool {

bool Mp4Info::Open(const std::wstring& path) { return Open(platform::WideToUtf8(path)); }

bool Mp4Info::Open(const std::string& path) {
    *this = Mp4Info();
    // A FIFO or a device under a movie's name is no movie: reading it would wait or never end.
    File = platform::File::OpenRegularForReading(path, platform::kShareRead);
    if (!File.IsOpen()) return false;
    // The offset of the end is the size; a negative answer means the seek failed, and then nothing
    // is read.
    const std::int64_t size = File.Seek(0, SEEK_END);
    bool read = false;
    if (size >= 0) read = ReadMovieHeader(BoxRange{0, static_cast<std::uint64_t>(size)});
    File = platform::File();
    return read;
}

// Baseline (66) and Main (77) pass at up to 480x272 whatever the level; Main also passes at up to
// 720x480 when the level is at most 30. So 720x480 in Main at level 30 passes, while the same size
// in Baseline, or in Main at level 31, does not.
bool Mp4Info::IsPspPlayable() const {
    const std::uint16_t width = VisualSampleEntry.Width, height = VisualSampleEntry.Height;
    const bool small = width <= 480 && height <= 272;
    switch (VideoKind) {
    case kAvc: {
        const std::uint8_t profile = AvcConfiguration.ProfileIndication;
        if ((profile == 66 || profile == 77) && small) return true;
        return profile == 77 && AvcConfiguration.LevelIndication <= 30 && width <= 720 && height <= 480;
    }
    case kMpeg4Visual: return small;
    default: return false;
    }
}

bool Mp4Info::FindBox(const BoxRange& range, const char (&type)[5], BoxRange& content) {
    for (std::uint64_t pos = range.Start; range.End > pos;) {
        if (Seek(pos) != pos) return false;
        std::uint32_t size = 0;
        char boxType[4];
        if (!ReadU32(size) || !ReadBytes(boxType, sizeof boxType)) return false;
        // Size 1: the size follows the type in 64 bits.
        std::uint64_t boxSize = size, header = 8;
        if (size == 1) {
            if (!ReadU64(boxSize)) return false;
            header = 16;
        }
        // The type is compared before the size is checked, so a match is returned with the end its
        // size declares. A size of 0 at position 100 gives a content from 108 to 100, in which a
        // later search finds nothing.
        if (std::memcmp(boxType, type, 4) == 0) {
            content = BoxRange{pos + header, pos + boxSize};
            return true;
        }
        // Size 0 runs to the end, and a box smaller than its header would make the walk crawl
        // through the file a few bytes per read.
        if (boxSize < header || boxSize > range.End - pos) return false;
        // The check above keeps this sum within range.End and makes each step at least 8 bytes
        // long.
        pos += boxSize;
    }
    return false;
}

bool Mp4Info::ReadMovieHeader(const BoxRange& file) {
    BoxRange ftyp, moov, mvhd;
    if (!FindBox(file, "ftyp", ftyp)) return false;
    ReadBytes(MajorBrand.data(), MajorBrand.size());
    ReadU32(MinorVersion);

    if (!FindBox(file, "moov", moov) || !FindBox(moov, "mvhd", mvhd)) return false;
    std::uint8_t version = 0;
    // Version 0 stores the two times and the duration in 32 bits, version 1 in 64; the time scale
    // has 32 in both. The version therefore decides where the later fields lie, and an unknown one
    // fails.
    if (!ReadFullBoxHeader(version)) return false;
    // Short reads from here on leave the fields as they are.
    if (version == 0) {
        std::uint32_t creation = 0, modification = 0, duration = 0;
        ReadU32(creation);
        ReadU32(modification);
        ReadU32(TimeScale);
        ReadU32(duration);
        CreationTime = creation;
        ModificationTime = modification;
        Duration = duration;
    } else if (version == 1) {
        ReadU64(CreationTime);
        ReadU64(ModificationTime);
        ReadU32(TimeScale);
        ReadU64(Duration);
    } else {
        return false;
    }
    ReadU32(Rate);
    ReadU16(Volume);
    ReadU16(Reserved1);
    for (std::uint32_t& value : Reserved2) ReadU32(value);
    for (std::uint32_t& value : Matrix) ReadU32(value);
    for (std::uint32_t& value : PreDefined) ReadU32(value);
    ReadU32(NextTrackId);

    if (!FindBox(file, "moov", moov)) return false;
    // Each search starts where the last track ended, so boxes of other types between the tracks
    // are stepped over.
    for (BoxRange tracks = moov, trak; FindBox(tracks, "trak", trak); tracks.Start = trak.End) {
        if (!ReadTrack(trak)) return false;
    }
    return true;
}

// A track whose content range is empty or inverted (a size below 8) finds no "mdia" and fails,
// so the walk over the tracks always moves on or ends.
bool Mp4Info::ReadTrack(const BoxRange& track) {
    BoxRange mdia, minf, stbl, stsd;
    if (!FindBox(track, "mdia", mdia) || !FindBox(mdia, "minf", minf) || !FindBox(minf, "stbl", stbl) ||
        !FindBox(stbl, "stsd", stsd)) {
        return false;
    }
    std::uint8_t version = 0;
    std::uint32_t entryCount = 0;
    if (!ReadFullBoxHeader(version) || !ReadU32(entryCount)) return false;
    // The entries start after 4 bytes of version and flags and 4 of entry count. The count does
    // not steer the search, which is bounded by the end of the box.
    const BoxRange entries{stsd.Start + 8, stsd.End};

    BoxRange entry;
    if (FindBox(entries, "avc1", entry)) {
        VideoKind = kAvc;
        if (!ReadVisualSampleEntry()) return false;
        BoxRange avcC;
        // The fixed fields of the entry take 78 bytes, and its child boxes follow them. Without an
        // "avcC" the track is still accepted and AvcConfiguration keeps what it held.
        if (FindBox(BoxRange{entry.Start + 78, entry.End}, "avcC", avcC)) {
            ReadU8(AvcConfiguration.ConfigurationVersion);
            ReadU8(AvcConfiguration.ProfileIndication);
            ReadU8(AvcConfiguration.ProfileCompatibility);
            ReadU8(AvcConfiguration.LevelIndication);
        }
        return true;
    }
    if (FindBox(entries, "mp4v", entry)) {
        VideoKind = kMpeg4Visual;
        return ReadVisualSampleEntry();
    }
    // A track with neither entry, such as sound, is no failure and leaves VideoKind as it was.
    return true;
}

// The reserved and pre-defined values must hold what the standard fixes; an entry cut short by
// the end of the file fails too, rather than being judged by values of an earlier track.
bool Mp4Info::ReadVisualSampleEntry() {
    mp4tool::VisualSampleEntry& entry = VisualSampleEntry;
    bool read = ReadBytes(entry.Reserved.data(), entry.Reserved.size()) && ReadU16(entry.DataReferenceIndex) &&
                ReadU16(entry.PreDefined1) && ReadU16(entry.Reserved2) &&
                ReadBytes(entry.PreDefined2.data(), entry.PreDefined2.size());
    const auto zero = [](const auto& bytes) {
        for (std::uint8_t byte : bytes) {
            if (byte != 0) return false;
        }
        return true;
    };
    if (!read || !zero(entry.Reserved) || entry.PreDefined1 != 0 || entry.Reserved2 != 0 || !zero(entry.PreDefined2)) {
        return false;
    }
    read = ReadU16(entry.Width) && ReadU16(entry.Height) && ReadU32(entry.HorizontalResolution) &&
           ReadU32(entry.VerticalResolution) && ReadU32(entry.Reserved3) && ReadU16(entry.FrameCount) &&
           ReadBytes(entry.CompressorName.data(), entry.CompressorName.size()) && ReadU16(entry.Depth) &&
           ReadU16(entry.PreDefined3);
    return read && entry.PreDefined3 == 0xFFFF;
}

// One File.Read may deliver fewer bytes than asked, so the loop goes on until count is reached. On
// false, part of the buffer may already be overwritten.
bool Mp4Info::ReadBytes(void* buffer, std::size_t count) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const std::int64_t n = File.Read(bytes + done, count - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

template <class Number>
bool Mp4Info::ReadNumber(Number& value) {
    std::uint8_t bytes[sizeof(Number)];
    if (!ReadBytes(bytes, sizeof bytes)) return false;
    Number number = 0;
    // The first byte ends up highest: 0x01 0xE0 gives 1 * 256 + 224 = 480.
    for (std::uint8_t byte : bytes) number = static_cast<Number>(number << 8 | byte);
    value = number;
    return true;
}

bool Mp4Info::ReadU8(std::uint8_t& value) { return ReadNumber(value); }
bool Mp4Info::ReadU16(std::uint16_t& value) { return ReadNumber(value); }
bool Mp4Info::ReadU32(std::uint32_t& value) { return ReadNumber(value); }
bool Mp4Info::ReadU64(std::uint64_t& value) { return ReadNumber(value); }

bool Mp4Info::ReadFullBoxHeader(std::uint8_t& version) {
    std::uint8_t header[4];
    if (!ReadBytes(header, sizeof header)) return false;
    version = header[0];
    return true;
}

std::uint64_t Mp4Info::Seek(std::uint64_t offset) {
    // An offset too large for the signed argument of File.Seek answers 0, which FindBox sees as a
    // position it did not ask for.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return 0;
    const std::int64_t position = File.Seek(static_cast<std::int64_t>(offset), SEEK_SET);
    return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

}  // namespace mp4tool
