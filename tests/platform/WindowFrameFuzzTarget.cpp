// Feeds arbitrary bytes to the window channel's frame reader as a connection could deliver them,
// read by read (the first byte sets the size of the reads, 0 for one read of everything). Every
// frame it hands out must encode again to exactly the bytes it was read from, so the reader can
// neither invent nor skip a byte.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ipc/WindowFrame.h"

using platform::WindowFrameReader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t readSize = data[0] == 0 ? size : data[0];
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    WindowFrameReader reader;
    std::string consumed;
    for (std::size_t at = 0; at < input.size(); at += readSize) {
        const std::size_t count = std::min(readSize, input.size() - at);
        reader.Append(input.data() + at, count);
        platform::WindowMessage message;
        WindowFrameReader::Result result;
        while ((result = reader.Next(message)) == WindowFrameReader::Result::Message) {
            if (message.name.size() > platform::kMaxWindowMessageName) std::abort();
            if (message.data.size() > platform::kMaxWindowCopyData) std::abort();
            consumed += platform::EncodeWindowFrame(message);
            if (input.compare(0, consumed.size(), consumed) != 0) std::abort();
        }
        if (result == WindowFrameReader::Result::Invalid) break;
    }
    return 0;
}
