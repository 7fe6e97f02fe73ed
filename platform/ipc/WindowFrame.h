#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The frames of a window's channel (WindowChannel.h), little-endian, each a 32-bit type and its
// fields:
//   1 posted message:  u32 name size, the name (UTF-8), i64 wParam, i64 lParam; no answer
//   2 copy-data:       u64 kind, u32 size, that many bytes; answered by an i64 result
//   3 activate:        nothing more; no answer (a second instance asks the first to come forward)
namespace platform {

struct WindowMessage {
    enum class Type : std::uint32_t { Posted = 1, CopyData = 2, Activate = 3 };

    Type type = Type::Posted;
    std::string name;  // Posted: the registered message's name
    std::int64_t wParam = 0;
    std::int64_t lParam = 0;
    std::uint64_t kind = 0;  // CopyData: what the bytes are for
    std::string data;        // CopyData: the bytes
};

// The largest fields a receiver accepts; a frame beyond them ends the connection.
inline constexpr std::size_t kMaxWindowMessageName = 256;
inline constexpr std::size_t kMaxWindowCopyData = 64 * 1024;

std::string EncodeWindowFrame(const WindowMessage& message);

// The answer to a copy-data frame: 8 bytes.
inline constexpr std::size_t kWindowAnswerSize = 8;
std::string EncodeWindowAnswer(std::int64_t result);
std::int64_t DecodeWindowAnswer(const char (&bytes)[kWindowAnswerSize]);

// Takes a connection's bytes as they arrive and hands out whole frames; it never reads a field
// before its bytes have arrived.
class WindowFrameReader {
public:
    enum class Result { Message, NeedMore, Invalid };

    void Append(const char* bytes, std::size_t count) { buffer_.append(bytes, count); }
    // The next whole frame, if one has arrived. Invalid: an unknown type or a field over its cap.
    Result Next(WindowMessage& message);
    // Whether part of a frame has arrived and waits for the rest.
    bool HoldsPart() const { return !buffer_.empty(); }

private:
    std::string buffer_;
};

}  // namespace platform
