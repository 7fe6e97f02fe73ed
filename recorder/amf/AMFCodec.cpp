/*
 * Translates between AMF0 bytes and AMFValue trees, alone or inside a remoting message. Decode
 * picks a reader by the marker byte, and the composite readers call Decode again for their
 * content. Each value read, apart from null, undefined and references, gets an entry in References
 * and one in extents_, and a later reference names it by that index. last_ hands the extent of the
 * value just read to the composite around it, so Grow has to run right after the member's Decode.
 * Encoding walks the tree with a visitor and writes repeated values out in full.
 */
#include "recorder/amf/AMFCodec.h"

#include <algorithm>
#include <limits>

namespace flash {
namespace {

// The type byte in front of a value. kUndefined, kReference, kEcmaArray and kAmf3Switch are
// accepted when reading but not written.
enum Marker : std::uint8_t {
    kNumber = 0x00,
    kBoolean = 0x01,
    kString = 0x02,
    kObject = 0x03,
    kNull = 0x05,
    kUndefined = 0x06,
    kReference = 0x07,
    kEcmaArray = 0x08,
    kObjectEnd = 0x09,
    kStrictArray = 0x0A,
    kAmf3Switch = 0x11,
};

constexpr std::size_t kMaxShortString = std::numeric_limits<std::uint16_t>::max();
// The most headers or bodies a remoting message may hold.
constexpr std::size_t kMaxMessageParts = 32766;

// Counts an object or array as open while its content is read, also when reading fails.
class Nesting {
public:
    explicit Nesting(int& depth) : depth_(depth) { ++depth_; }
    ~Nesting() { --depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    int& depth_;
};

void ThrowTooDeep() { throw EAMFError("Too deep AMF nesting."); }

// A header's or body's value: its own buffer of the given length, so that a value can neither
// read beyond it nor leave the message's cursor inside it.
AMFValue ReadSizedValue(AMFDecoder& decoder, ByteBuffer& buffer) {
    const std::uint32_t length = buffer.ReadUInt32BE();
    buffer.Require(length);
    ByteBuffer part;
    part.CopyFrom(buffer, buffer.Position, length);
    buffer.Position += length;
    part.Position = 0;
    // Passing false keeps the reference table, so a body can refer to a value from an earlier part
    // of the message.
    return decoder.Decode(part, false);
}

void WriteShortString(ByteBuffer& buffer, const std::string& text) {
    // The caller must have checked the length against kMaxShortString, or this cast would cut it.
    buffer.WriteUInt16BE(static_cast<std::uint16_t>(text.size()));
    buffer.WriteBytes(text);
}

// An object member's name, or a remoting header's name or body's target or response.
void WriteName(ByteBuffer& buffer, const std::string& name) {
    if (name.size() > kMaxShortString) throw EAMFError("Too long property name.");
    WriteShortString(buffer, name);
}

// A header's or body's value, after its length.
void WriteSizedValue(ByteBuffer& buffer, const AMFValue& value) {
    // The length stands in front of the value but is known only once the value is written, hence
    // the separate buffer.
    ByteBuffer part;
    WriteAMFValue(part, value);
    buffer.WriteUInt32BE(static_cast<std::uint32_t>(part.Size()));
    buffer.CopyFrom(part, 0, part.Size());
}

// Null and values of another type count as false.
bool IsTrue(const AMFValue& value) {
    if (value.IsNull()) return false;
    const bool* flag = boost::get<bool>(&value.Get());
    return flag && *flag;
}

// Picks the overload for the type a value holds. Members and elements go back through
// WriteAMFValue, because they may be null and there is no overload for that.
struct Writer {
    using result_type = void;
    ByteBuffer& buffer;

    void operator()(double number) const {
        buffer.WriteUInt8(kNumber);
        buffer.WriteDoubleBE(number);
    }

    void operator()(const std::string& text) const {
        // Checked before the marker is written, so a refused string adds nothing to the buffer.
        if (text.size() > kMaxShortString) throw EAMFError("Too long string.");
        buffer.WriteUInt8(kString);
        WriteShortString(buffer, text);
    }

    void operator()(bool flag) const {
        buffer.WriteUInt8(kBoolean);
        buffer.WriteUInt8(flag ? 1 : 0);
    }

    void operator()(const AMFObject& object) const {
        buffer.WriteUInt8(kObject);
        for (const auto& [name, member] : object) {
            WriteName(buffer, name);
            WriteAMFValue(buffer, member);
        }
        // An empty name and the end marker close the object; an empty object is 03 00 00 09.
        buffer.WriteUInt16BE(0);
        buffer.WriteUInt8(kObjectEnd);
    }

    void operator()(const AMFArray& array) const {
        buffer.WriteUInt8(kStrictArray);
        buffer.WriteUInt32BE(static_cast<std::uint32_t>(array.size()));
        for (const AMFValue& element : array) WriteAMFValue(buffer, element);
    }
};

}  // namespace

// The three belong together: extents_ runs parallel to References, and repeated_ is the total for
// the references read since the last clearing.
void AMFDecoder::ClearReferences() {
    References.clear();
    extents_.clear();
    repeated_ = 0;
}

AMFValue AMFDecoder::Decode(ByteBuffer& buffer, bool clear) {
    if (clear) ClearReferences();
    std::uint8_t marker = buffer.ReadUInt8();
    if (marker == kAmf3Switch) marker = buffer.ReadUInt8();
    return ReadValue(buffer, marker);
}

AMFValue AMFDecoder::ReadValue(ByteBuffer& buffer, std::uint8_t marker) {
    switch (marker) {
    case kNumber: return ReadNumber(buffer);
    case kBoolean: return ReadBoolean(buffer);
    case kString: return ReadString(buffer);
    case kObject: return ReadObject(buffer);
    case kNull:
    // Null takes no reference index, but it must still set last_, or the composite around it would
    // count the previous value again.
    case kUndefined: last_ = Extent{true, 0, 1}; return AMFValue();
    case kReference: return ReadReference(buffer);
    case kEcmaArray:
        buffer.ReadUInt32BE();  // a count that senders fill carelessly; the end marker counts
        return ReadObject(buffer);
    case kStrictArray: return ReadStrictArray(buffer);
    default: throw EAMFNotImplemented("not implemented.");
    }
}

AMFValue AMFDecoder::AddReference(AMFValue value, const Extent& extent) {
    References.push_back(value);
    extents_.push_back(extent);
    last_ = extent;
    return value;
}

// Adds the value read last, with the bytes that frame it inside the composite.
void AMFDecoder::Grow(Extent& composite, std::uint64_t framing) const {
    // In [[1]] the number has height 0 and size 9, the inner array height 1 and size 14, the outer
    // array height 2 and size 19.
    composite.height = std::max(composite.height, last_.height + 1);
    composite.size += framing + last_.size;
}

AMFValue AMFDecoder::ReadNumber(ByteBuffer& buffer) {
    // One marker byte and eight bytes of number.
    return AddReference(MakeNumber(buffer.ReadDoubleBE()), {true, 0, 9});
}

AMFValue AMFDecoder::ReadBoolean(ByteBuffer& buffer) {
    return AddReference(MakeBool(buffer.ReadUInt8() != 0), {true, 0, 2});
}

AMFValue AMFDecoder::ReadString(ByteBuffer& buffer) {
    const std::uint16_t length = buffer.ReadUInt16BE();
    return AddReference(MakeString(buffer.ReadString(length)), {true, 0, 3u + length});
}

template <class ReadContent>
AMFValue AMFDecoder::ReadComposite(AMFValue composite, std::uint64_t framing, ReadContent readContent) {
    if (depth_ >= kMaxAMFNesting) ThrowTooDeep();
    // The entry is taken before the content is read, so a composite has a lower index than its
    // members.
    const std::size_t entry = References.size();
    AddReference(composite, {});  // not complete: references inside may not name it yet
    Nesting nesting(depth_);
    Extent extent{true, 1, framing};
    readContent(extent);
    // Reached only when the content was read without an exception; this is what opens the entry to
    // references.
    extents_[entry] = last_ = extent;
    return composite;
}

AMFValue AMFDecoder::ReadObject(ByteBuffer& buffer) {
    AMFValue object = MakeObject({});
    // The 4 bytes are the marker, the empty name's length and the end marker. The lambda fills the
    // object after it was entered in the table, which relies on copies of an AMFValue sharing
    // their content.
    return ReadComposite(object, 4, [&](Extent& extent) {
        while (const std::uint16_t nameLength = buffer.ReadUInt16BE()) {
            std::string name = buffer.ReadString(nameLength);
            AMFValue member = Decode(buffer, false);
            Grow(extent, 2u + nameLength);
            // If a name occurs twice, the later value replaces the earlier one, though the extent
            // counts both.
            object.AsObject().insert_or_assign(std::move(name), std::move(member));
        }
        if (buffer.ReadUInt8() != kObjectEnd) throw EAMFError("AMF object's end marker not found.");
    });
}

AMFValue AMFDecoder::ReadStrictArray(ByteBuffer& buffer) {
    AMFValue array = MakeArray({});
    // The 5 bytes are the marker and the 32-bit count.
    return ReadComposite(array, 5, [&](Extent& extent) {
        // Nothing is reserved from the count: the data has to be there element by element.
        for (std::uint32_t count = buffer.ReadUInt32BE(); count > 0; --count) {
            AMFValue element = Decode(buffer, false);
            Grow(extent, 0);
            array.AsArray().push_back(std::move(element));
        }
    });
}

AMFValue AMFDecoder::ReadReference(ByteBuffer& buffer) {
    const std::uint16_t index = buffer.ReadUInt16BE();
    // An object or array still being read would come to contain itself.
    if (index >= References.size() || index >= extents_.size() || !extents_[index].complete) {
        throw EAMFError("Bad reference index.");
    }
    const Extent extent = extents_[index];
    // The target's nesting is added to the current depth as if it were written out here, since
    // following a reference opens no levels in depth_.
    if (depth_ + extent.height > kMaxAMFNesting) ThrowTooDeep();
    // Sizes include what inner references stand for. An array of two references to a string of
    // size 1000 has size 2005, and each later reference to that array adds 2005 to the total.
    repeated_ += extent.size;
    if (repeated_ > kMaxAMFReferencedBytes) throw EAMFError("Too many AMF references.");
    last_ = extent;
    return References[index];
}

AMFValue DecodeAMFValue(ByteBuffer& buffer, AMFDecoder& decoder) { return decoder.Decode(buffer, true); }

void DecodeAMFMessage(AMFDecoder& decoder, ByteBuffer& buffer, AMFMessage& message) {
    // Names, targets, responses and flags take indices as well: in a message without headers, the
    // first body's target is 0, its response 1 and its value starts at 2.
    decoder.ClearReferences();
    if (buffer.ReadUInt16BE() != 0) throw EAMFError("not supoorted AMF version.");
    for (std::uint16_t count = buffer.ReadUInt16BE(); count > 0; --count) {
        AMFMessageHeader header;
        header.Name = decoder.ReadString(buffer);
        header.MustUnderstand = decoder.ReadBoolean(buffer);
        header.Value = ReadSizedValue(decoder, buffer);
        // Parts are appended as they are completed, so those read before a failure stay in the
        // message.
        message.Headers.push_back(std::move(header));
    }
    for (std::uint16_t count = buffer.ReadUInt16BE(); count > 0; --count) {
        AMFMessageBody body;
        body.Target = decoder.ReadString(buffer);
        body.Response = decoder.ReadString(buffer);
        body.Value = ReadSizedValue(decoder, buffer);
        message.Bodies.push_back(std::move(body));
    }
}

void EncodeAMFMessage(ByteBuffer& out, const AMFMessage& message) {
    // Both limits are tested before any output, and they keep the counts within 16 bits.
    if (message.Bodies.size() > kMaxMessageParts) throw EAMFError("Too many message bodies.");
    if (message.Headers.size() > kMaxMessageParts) throw EAMFError("Too many message headers.");
    out.WriteUInt16BE(0);
    out.WriteUInt16BE(static_cast<std::uint16_t>(message.Headers.size()));
    for (const AMFMessageHeader& header : message.Headers) {
        WriteName(out, SafeString(header.Name));
        out.WriteUInt8(IsTrue(header.MustUnderstand) ? 1 : 0);
        WriteSizedValue(out, header.Value);
    }
    out.WriteUInt16BE(static_cast<std::uint16_t>(message.Bodies.size()));
    for (const AMFMessageBody& body : message.Bodies) {
        WriteName(out, SafeString(body.Target));
        WriteName(out, SafeString(body.Response));
        WriteSizedValue(out, body.Value);
    }
}

void WriteAMFValue(ByteBuffer& buffer, const AMFValue& value) {
    if (value.IsNull()) {
        buffer.WriteUInt8(kNull);
        return;
    }
    boost::apply_visitor(Writer{buffer}, value.Get());
}

}  // namespace flash
