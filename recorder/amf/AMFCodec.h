#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "recorder/amf/AMFValue.h"
#include "recorder/buffer/ByteBuffer.h"

// The AMF0 subset the recorder's peers speak: numbers, booleans, short strings, objects, ECMA
// arrays (read as objects), strict arrays, null and undefined, and references (read only).
// Truncated input raises EBufferError "Buffer overrun."; unsupported types EAMFNotImplemented
// "not implemented.".
//
// The input comes from servers, so decoding is bounded: values nest at most kMaxAMFNesting deep
// (a reference counts with the depth of what it names), what references repeat may add up to at
// most kMaxAMFReferencedBytes once written out again, and a reference to an object or array that
// is still being read is refused, so no decoded value contains itself. So neither the decoder
// nor the dump or the encoder of a decoded value can recurse without end or run out of memory.
namespace flash {

inline constexpr int kMaxAMFNesting = 64;
inline constexpr std::uint64_t kMaxAMFReferencedBytes = 1 << 20;

class AMFDecoder {
public:
    // What a reference (marker 0x07) can name: every string, number, boolean, object and array
    // read since the table was last emptied, in the order they started.
    std::vector<AMFValue> References;

    // Reads one value with its marker at the buffer's cursor; `clear` empties the table first.
    AMFValue Decode(ByteBuffer& buffer, bool clear);
    void ClearReferences();

    // The readers behind Decode; each reads what follows a marker.
    AMFValue ReadValue(ByteBuffer& buffer, std::uint8_t marker);
    AMFValue ReadNumber(ByteBuffer& buffer);
    AMFValue ReadBoolean(ByteBuffer& buffer);
    AMFValue ReadString(ByteBuffer& buffer);
    AMFValue ReadObject(ByteBuffer& buffer);
    AMFValue ReadStrictArray(ByteBuffer& buffer);
    AMFValue ReadReference(ByteBuffer& buffer);

private:
    // How far a value reaches once references are followed: its nesting height (0 for a plain
    // value) and the bytes the encoder would write for it.
    struct Extent {
        bool complete = false;
        int height = 0;
        std::uint64_t size = 0;
    };

    AMFValue AddReference(AMFValue value, const Extent& extent);
    // Enters a new object or array in the table and reads its content with `readContent`,
    // counting it as open meanwhile; `framing` is the bytes of its marker and frame.
    template <class ReadContent>
    AMFValue ReadComposite(AMFValue composite, std::uint64_t framing, ReadContent readContent);
    void Grow(Extent& composite, std::uint64_t framing) const;

    std::vector<Extent> extents_;  // one for each entry of References
    Extent last_;                  // the extent of the value read last
    int depth_ = 0;                // objects and arrays open around the value being read
    std::uint64_t repeated_ = 0;   // bytes that references repeated since the table was emptied
};

// Decode with a table emptied first; the RTMP client reads each value of a message this way.
AMFValue DecodeAMFValue(ByteBuffer& buffer, AMFDecoder& decoder);

struct AMFMessageHeader {
    AMFValue Name;
    AMFValue MustUnderstand;
    AMFValue Value;
};

struct AMFMessageBody {
    AMFValue Target;
    AMFValue Response;
    AMFValue Value;
};

// An AMF0 remoting message.
struct AMFMessage {
    std::vector<AMFMessageHeader> Headers;
    std::vector<AMFMessageBody> Bodies;
};

// Reads a whole remoting message at the cursor, appending its headers and bodies.
void DecodeAMFMessage(AMFDecoder& decoder, ByteBuffer& buffer, AMFMessage& message);

// Writes a remoting message at the cursor: version 0, the headers, the bodies. Names, targets and
// responses go as their text (empty when the value holds none); a header's must-understand byte is
// 1 only for the boolean true; each value is preceded by its encoded length. EAMFError "Too many
// message bodies." / "Too many message headers." beyond 32766 of them, "Too long property name."
// for a name, target or response longer than 65535 bytes, and the value writer's errors.
void EncodeAMFMessage(ByteBuffer& out, const AMFMessage& message);

// Writes one value at the cursor. Null is written as AMF0 null; a value shared by two places is
// written twice. Raises EAMFError for strings and member names of 65 536 bytes or more.
void WriteAMFValue(ByteBuffer& buffer, const AMFValue& value);

}  // namespace flash
