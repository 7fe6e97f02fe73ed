// Feeds arbitrary files to the FLV audio extractor, as a downloaded or recorded file could be, and
// checks it against a plain walk over the whole file in memory: it accepts exactly the files of
// the right layout with MP3 audio, and gives exactly the payloads of their audio tags. The file
// lives in memory too (memfd).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/tasks/FlvReader.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/MemoryStream.h"

namespace {

std::uint32_t BigEndian(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

// The audio a correct extraction gives, or nothing when the file breaks the layout.
std::optional<std::string> ExpectedAudio(const std::uint8_t* data, std::size_t size) {
    if (size < 9 || std::string(reinterpret_cast<const char*>(data), 3) != "FLV") return std::nullopt;
    std::size_t at = BigEndian(data + 5, 4);
    if (at + 4 > size || BigEndian(data + at, 4) != 0 || !(data[4] & 4)) return std::nullopt;
    at += 4;
    std::string audio;
    while (at < size) {
        if (size - at < 11) return std::nullopt;
        const std::uint32_t length = BigEndian(data + at + 1, 3);
        const std::uint8_t type = data[at];
        at += 11;
        if (size - at < std::size_t{length} + 4) return std::nullopt;
        if (type == 8 && length != 0) {
            if (data[at] >> 4 != 2) return std::nullopt;
            audio.append(reinterpret_cast<const char*>(data + at + 1), length - 1);
        }
        at += length;
        const std::uint32_t previous = BigEndian(data + at, 4);
        if (previous != 0 && previous != 11 + length) return std::nullopt;
        at += 4;
    }
    return audio;
}

std::optional<std::string> Extract(const std::string& path) {
    try {
        TFlvReader reader;
        reader.Open(path);
        TMemoryStream output;
        reader.CopyAudioData(&output);
        return std::string(static_cast<const char*>(output.Memory()), static_cast<std::size_t>(output.GetSize()));
    } catch (const Exception&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int file = memfd_create("flv", 0);
    if (file < 0 || ftruncate(file, 0) != 0 || pwrite(file, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    const std::optional<std::string> extracted = Extract("/proc/self/fd/" + std::to_string(file));
    if (extracted != ExpectedAudio(data, size)) std::abort();
    return 0;
}
