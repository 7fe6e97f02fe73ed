/*
 * Checks that AMF bytes decode to the expected values, that values encode to the expected bytes,
 * and that malformed or oversized input is refused with a known message. Input is mostly hex text,
 * which becomes a buffer, passes through a decoder and comes back as a dump or an error line, so
 * one table of string pairs can cover both outcomes. Whole messages are built field by field in a
 * fixture instead. Reading starts at the buffer's cursor, so a test that writes a buffer and then
 * decodes it must first move the cursor back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "recorder/amf/AMFCodec.h"
#include "recorder/amf/AMFDump.h"

using namespace flash;

namespace {

// A buffer from hex text such as "02 00 03 61 62 63".
ByteBuffer Hex(const std::string& hex) {
    // Bytes go straight into Data and the cursor is left alone, so decoding starts at the first
    // byte. Digits must be separated by spaces: "0203" would be read as one number, 0x203, and cut
    // to the byte 03.
    ByteBuffer buffer;
    std::istringstream in(hex);
    unsigned byte;
    while (in >> std::hex >> byte) buffer.Data.push_back(static_cast<std::uint8_t>(byte));
    return buffer;
}

// The space after each copy lets callers append more hex directly; without it the last byte of one
// piece and the first of the next would run together into one number. Zero times gives an empty
// string.
std::string Repeat(const std::string& hex, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += hex + " ";
    return out;
}

// The decoded value's dump, or the message of the error raised, with its kind.
std::string Decoded(const std::string& hex) {
    ByteBuffer buffer = Hex(hex);
    // A new decoder for each call means an empty reference table, so the indexes in each hex text
    // count from 0.
    AMFDecoder decoder;
    // An exception of another kind is not turned into text; it leaves the function and fails the
    // test.
    try {
        return DumpAMFValue(DecodeAMFValue(buffer, decoder));
    } catch (const EAMFNotImplemented& e) {
        return std::string("EAMFNotImplemented: ") + e.what();
    } catch (const EAMFError& e) {
        return std::string("EAMFError: ") + e.what();
    } catch (const EBufferError& e) {
        return std::string("EBufferError: ") + e.what();
    }
}

std::vector<std::uint8_t> Encoded(const AMFValue& value) {
    ByteBuffer buffer;
    WriteAMFValue(buffer, value);
    return buffer.Data;
}

TEST(AMFCodecTest, DecodesTheSupportedTypes) {
    // Some cases fix less obvious rules. Any nonzero boolean byte is true, as 7F shows. A leading
    // 11 is passed over and the value after it is read as usual. The count after 08 does not bound
    // the members: it says 5, one member follows, and the end marker 00 00 09 closes the object.
    // In the array with 07 00 01, the array itself holds index 0, so index 1 is the string "x".
    const std::pair<std::string, std::string> cases[] = {
        {"00 3F F0 00 00 00 00 00 00", "(double) 1"},
        {"01 00", "(bool) false"},
        {"01 7F", "(bool) true"},
        {"02 00 03 61 62 63", "(string) \"abc\""},
        {"02 00 00", "(string) \"\""},
        {"11 02 00 03 61 62 63", "(string) \"abc\""},
        {"05", "(null)"},
        {"06", "(null)"},
        {"03 00 00 09", "(object)\n{\n}"},
        {"03 00 01 62 05 00 01 61 01 01 00 01 62 02 00 01 78 00 00 09",
         "(object)\n{\n\ta -> (bool) true\n\tb -> (string) \"x\"\n}"},  // the later b wins
        {"08 00 00 00 05 00 01 61 00 3F F0 00 00 00 00 00 00 00 00 09", "(object)\n{\n\ta -> (double) 1\n}"},
        {"0A 00 00 00 00", "(array)\n{\n}"},
        {"0A 00 00 00 02 02 00 01 78 07 00 01", "(array)\n{\n\t[0] (string) \"x\"\n\t[1] (string) \"x\"\n}"},
        {"0A 00 00 00 02 11 05 11 01 01", "(array)\n{\n\t[0] (null)\n\t[1] (bool) true\n}"},
    };
    for (const auto& [hex, dump] : cases) EXPECT_EQ(Decoded(hex), dump) << hex;
}

TEST(AMFCodecTest, ReferencesCountStringsNumbersAndBooleansToo) {
    // Table: 0 the array, 1 the number, 2 the boolean, 3 the object, 4 its string; null takes none.
    const std::string hex =
        "0A 00 00 00 07  00 40 00 00 00 00 00 00 00  01 01  05  03 00 01 6B 02 00 01 76 00 00 09"
        "  07 00 01  07 00 02  07 00 03";
    EXPECT_EQ(Decoded(hex),
              "(array)\n{\n\t[0] (double) 2\n\t[1] (bool) true\n\t[2] (null)\n"
              "\t[3] (object)\n\t{\n\t\tk -> (string) \"v\"\n\t}\n"
              "\t[4] (double) 2\n\t[5] (bool) true\n"
              "\t[6] (object)\n\t{\n\t\tk -> (string) \"v\"\n\t}\n}");

    // The array takes index 0 and the empty object index 1, which the second element then names.
    ByteBuffer buffer = Hex("0A 00 00 00 02 03 00 00 09 07 00 01");
    AMFDecoder decoder;
    AMFValue array = DecodeAMFValue(buffer, decoder);
    EXPECT_EQ(array.AsArray()[0].AsObject().size(), 0u);
    array.AsArray()[0]["m"] = "shared";
    EXPECT_EQ(array.AsArray()[1]["m"].AsString(), "shared") << "a reference is the value itself, not a copy";
    // Two entries for three values read: the reference adds none of its own, so it does not shift
    // the indexes of what follows.
    EXPECT_EQ(decoder.References.size(), 2u);
}

TEST(AMFCodecTest, RefusesWhatItCannotRead) {
    // The expected text separates data that ends early from markers that are not handled and from
    // structure that is wrong. For example, 02 00 04 promises four characters and three follow,
    // which is an overrun, while 00 00 08 has the empty name that ends an object but not the 09
    // that must come after it. In the case with 07 00 02 the table holds the array and the string,
    // so 1 is the last valid index.
    const std::pair<std::string, std::string> cases[] = {
        {"", "EBufferError: Buffer overrun."},
        {"02 00 04 61 62 63", "EBufferError: Buffer overrun."},
        {"00 3F F0", "EBufferError: Buffer overrun."},
        {"03 00 01 61 05", "EBufferError: Buffer overrun."},
        {"11", "EBufferError: Buffer overrun."},
        {"11 11", "EAMFNotImplemented: not implemented."},
        {"04", "EAMFNotImplemented: not implemented."},
        {"09", "EAMFNotImplemented: not implemented."},
        {"0B 00", "EAMFNotImplemented: not implemented."},
        {"0C 00 00 00 01 61", "EAMFNotImplemented: not implemented."},
        {"10", "EAMFNotImplemented: not implemented."},
        {"FF", "EAMFNotImplemented: not implemented."},
        {"03 00 01 61 05 00 00 08", "EAMFError: AMF object's end marker not found."},
        {"07 00 00", "EAMFError: Bad reference index."},
        {"0A 00 00 00 02 02 00 01 78 07 00 02", "EAMFError: Bad reference index."},  // index = table size
        // A huge count is not trusted: the data runs out long before anything that size is made.
        {"0A FF FF FF FF 05 05", "EBufferError: Buffer overrun."},
        {"08 FF FF FF FF 00 00 09", "(object)\n{\n}"},
    };
    for (const auto& [hex, result] : cases) EXPECT_EQ(Decoded(hex), result) << hex;
}

TEST(AMFCodecTest, NothingDecodedContainsItself) {
    // An object whose member names the object itself, and an array holding itself.
    EXPECT_EQ(Decoded("03 00 01 61 07 00 00 00 00 09"), "EAMFError: Bad reference index.");
    // The array already owns index 0 while its elements are read, yet naming it is refused with
    // the same message as an index outside the table.
    EXPECT_EQ(Decoded("0A 00 00 00 01 07 00 00"), "EAMFError: Bad reference index.");
    // The same holds further down: the inner array has index 1, and index 0 is the outer one,
    // still incomplete until its last element has been read.
    EXPECT_EQ(Decoded("0A 00 00 00 01 0A 00 00 00 01 07 00 00"), "EAMFError: Bad reference index.");
    // Once complete, the same object may be named.
    EXPECT_EQ(Decoded("0A 00 00 00 02 03 00 00 09 07 00 01"),
              "(array)\n{\n\t[0] (object)\n\t{\n\t}\n\t[1] (object)\n\t{\n\t}\n}");
}

TEST(AMFCodecTest, NestingIsLimited) {
    // Builds exactly depth arrays: depth - 1 that hold one element each, and an empty one at the
    // centre.
    const auto nested = [](int depth) { return Repeat("0A 00 00 00 01", depth - 1) + "0A 00 00 00 00"; };
    EXPECT_EQ(Decoded(nested(kMaxAMFNesting)).substr(0, 7), "(array)");
    EXPECT_EQ(Decoded(nested(kMaxAMFNesting + 1)), "EAMFError: Too deep AMF nesting.");
    // These objects are never closed, so reading them to the end would give a buffer overrun. The
    // nesting error shows that depth is checked on the way down, before the input is used up.
    EXPECT_EQ(Decoded(Repeat("03 00 01 61", 100000)), "EAMFError: Too deep AMF nesting.");

    // A reference counts with the depth of what it names: a 40-deep value, named 30 levels down.
    const std::string deep = Repeat("0A 00 00 00 01", 39) + "0A 00 00 00 00 ";
    // Index 1 is the 40-deep value. The outer array, 23 more around the reference and the 40
    // levels it names make 1 + 23 + 40 = 64, which is accepted; one more array makes 65 and is
    // refused.
    EXPECT_EQ(Decoded("0A 00 00 00 02 " + deep + Repeat("0A 00 00 00 01", 23) + "07 00 01").substr(0, 7), "(array)");
    EXPECT_EQ(Decoded("0A 00 00 00 02 " + deep + Repeat("0A 00 00 00 01", 24) + "07 00 01"),
              "EAMFError: Too deep AMF nesting.");
}

TEST(AMFCodecTest, ReferencesCannotMultiplyAValue) {
    // 40 arrays, each naming the one before it twice, would write out 2^40 strings. Table: 0 the
    // outer array, 1 the first element, 2 its string, then element k at 2 + k, naming k + 1.
    std::string chain = "0A 00 00 00 28 0A 00 00 00 02 02 00 01 78 07 00 02";
    // Element 1 names the string twice, element 2 names element 1 twice, and so on, so element k
    // stands for 2^k strings. With the two in the first element the total is 2 + (2^1 + ... +
    // 2^39) = 2^40, from an input of a few hundred bytes.
    for (int k = 1; k < 40; ++k) {
        char element[64];
        std::snprintf(element, sizeof element, " 0A 00 00 00 02 07 00 %02X 07 00 %02X", k + 1, k + 1);
        chain += element;
    }
    EXPECT_EQ(Decoded(chain), "EAMFError: Too many AMF references.");

    // A long string named many times adds up by its bytes: 16 copies of 65 538 bytes pass 1 MiB.
    const std::string string = "02 FF FF " + Repeat("61", 0xFFFF);
    // Only the copies made by references count, not the string itself: 15 x 65538 = 983070 stays
    // below 1048576, while the 16 references of the next case give 1048608 and go over.
    EXPECT_EQ(Decoded("0A 00 00 00 10 " + string + Repeat("07 00 01", 15)).substr(0, 7), "(array)");
    EXPECT_EQ(Decoded("0A 00 00 00 11 " + string + Repeat("07 00 01", 16)), "EAMFError: Too many AMF references.");
}

TEST(AMFCodecTest, Encodes) {
    using Bytes = std::vector<std::uint8_t>;
    EXPECT_EQ(Encoded(AMFValue()), Bytes{0x05});
    EXPECT_EQ(Encoded(MakeNumber(1)), (Bytes{0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Encoded(MakeBool(true)), (Bytes{0x01, 0x01}));
    EXPECT_EQ(Encoded(MakeString("ab")), (Bytes{0x02, 0x00, 0x02, 'a', 'b'}));
    // Members are given as b, a and come out as a, b, so the bytes do not depend on the order in
    // which an object was filled. Names carry a length but no type marker.
    EXPECT_EQ(Encoded(MakeObject({{"b", MakeBool(false)}, {"a", AMFValue()}})),
              (Bytes{0x03, 0, 1, 'a', 0x05, 0, 1, 'b', 0x01, 0x00, 0, 0, 0x09}));
    const AMFValue shared = MakeString("s");
    // A value held twice is written out twice in full, not as a reference, so encoded output can
    // be larger than the input it was decoded from.
    EXPECT_EQ(Encoded(MakeArray({shared, shared})), (Bytes{0x0A, 0, 0, 0, 2, 0x02, 0, 1, 's', 0x02, 0, 1, 's'}));

    // The length field has 16 bits, so 65535 is the longest string that fits; the 3 bytes before
    // it are the marker and the length.
    EXPECT_EQ(Encoded(MakeString(std::string(65535, 'x'))).size(), 3u + 65535u);
    ByteBuffer buffer;
    buffer.WriteUInt8(0xAA);
    try {
        WriteAMFValue(buffer, MakeArray({MakeBool(true), MakeString(std::string(65536, 'x'))}));
        ADD_FAILURE();
    } catch (const EAMFError& e) {
        EXPECT_STREQ(e.what(), "Too long string.");
    }
    // The array header and the boolean are already written when the long string is refused, but no
    // 02 marker follows them, so the length is checked before anything of the string goes out. A
    // caller that catches the error is left with a partly written buffer.
    EXPECT_EQ(buffer.Data, (Bytes{0xAA, 0x0A, 0, 0, 0, 2, 0x01, 0x01})) << "what came before stays";
    EXPECT_THROW(WriteAMFValue(buffer, MakeObject({{std::string(65536, 'n'), AMFValue()}})), EAMFError);
    EXPECT_NO_THROW(WriteAMFValue(buffer, MakeObject({{std::string(65535, 'n'), AMFValue()}})));
}

TEST(AMFCodecTest, EncodedValuesDecodeToTheSame) {
    const AMFValue value = MakeArray({
        MakeNumber(-0.5),
        MakeString("\xE6\x94\xBE\xE9\x80\x81"),
        MakeBool(false),
        AMFValue(),
        MakeObject({{"app", MakeString("live")}, {"nested", MakeObject({{"n", MakeNumber(1e300)}})}}),
    });
    ByteBuffer buffer;
    WriteAMFValue(buffer, value);
    // Writing leaves the cursor behind the last byte, so it has to go back before the same buffer
    // can be read.
    buffer.Position = 0;
    AMFDecoder decoder;
    EXPECT_EQ(DumpAMFValue(DecodeAMFValue(buffer, decoder)), DumpAMFValue(value));
    // The decoder must use exactly the bytes the encoder wrote; equal dumps alone would not reveal
    // leftovers.
    EXPECT_EQ(buffer.Position, buffer.Size());
}

// A remoting message as the Lumicast gateway sends it.
class AMFMessageTest : public ::testing::Test {
protected:
    // Message names, targets and responses are a 16-bit length and the text, without the 02 marker
    // that a string value has.
    void String16(const std::string& text) {
        bytes.WriteUInt16BE(static_cast<std::uint16_t>(text.size()));
        bytes.WriteBytes(text);
    }
    // Writes the value behind its 32-bit length. The extra bytes are included in that length but
    // belong to no value, which lets a test check that the reader goes on from the stated length
    // and not from where the value ended.
    void Sized(const AMFValue& value, std::uint32_t extra = 0) {
        ByteBuffer part;
        WriteAMFValue(part, value);
        bytes.WriteUInt32BE(static_cast<std::uint32_t>(part.Size() + extra));
        bytes.CopyFrom(part, 0, part.Size());
        for (std::uint32_t i = 0; i < extra; ++i) bytes.WriteUInt8(0xEE);
    }

    // The test framework builds a new fixture for each test, so these start out empty every time.
    ByteBuffer bytes;
    AMFDecoder decoder;
    AMFMessage message;
};

TEST_F(AMFMessageTest, RoundTrip) {
    bytes.WriteUInt16BE(0);
    bytes.WriteUInt16BE(1);
    String16("Credentials");
    // Any nonzero flag reads as true, so 2 is used here rather than the 1 that the encoder writes.
    bytes.WriteUInt8(2);
    // If the three extra bytes were not skipped, they would be taken for the body count and the
    // target that come next.
    Sized(MakeObject({{"userid", MakeString("u")}}), 3);  // unused bytes of a value are skipped
    bytes.WriteUInt16BE(2);
    String16("/1/onResult");
    String16("null");
    Sized(MakeObject({{"url", MakeString("rtmp://h/app")}, {"title", MakeString("t")}}));
    String16("/2/onStatus");
    String16("");
    Sized(MakeArray({MakeNumber(7)}));
    bytes.WriteUInt8(0x99);  // what follows the last body is not read
    bytes.Position = 0;

    DecodeAMFMessage(decoder, bytes, message);
    ASSERT_EQ(message.Headers.size(), 1u);
    EXPECT_EQ(message.Headers[0].Name.AsString(), "Credentials");
    EXPECT_TRUE(SafeBool(message.Headers[0].MustUnderstand));
    EXPECT_EQ(message.Headers[0].Value["userid"].AsString(), "u");
    ASSERT_EQ(message.Bodies.size(), 2u);
    EXPECT_EQ(message.Bodies[0].Target.AsString(), "/1/onResult");
    EXPECT_EQ(message.Bodies[0].Response.AsString(), "null");
    EXPECT_EQ(message.Bodies[0].Value["url"].AsString(), "rtmp://h/app");
    EXPECT_EQ(message.Bodies[1].Target.AsString(), "/2/onStatus");
    EXPECT_EQ(message.Bodies[1].Value.AsArray()[0].AsNumber(), 7);
    EXPECT_EQ(bytes.Position, bytes.Size() - 1);
    // Names, flags, targets and responses take places in the reference table too.
    EXPECT_EQ(decoder.References[0].AsString(), "Credentials");
    // Both places still hold the header's name and flag after the two bodies have been read, so
    // the table is not emptied between the parts of a message, and a reference inside a value has
    // to count these entries as well.
    EXPECT_TRUE(SafeBool(decoder.References[1]));
}

TEST_F(AMFMessageTest, EncodesHeadersAndBodiesAsTheyAreRead) {
    message.Headers.push_back({MakeString("Credentials"), MakeBool(true), MakeObject({{"userid", MakeString("u")}})});
    message.Bodies.push_back({MakeString("Viewer.getVideo"), MakeString("/1"), MakeArray({MakeNumber(7)})});
    message.Bodies.push_back({MakeString("t"), AMFValue(), AMFValue()});
    ByteBuffer encoded;
    encoded.WriteUInt8(0xAA);  // the message goes at the cursor
    EncodeAMFMessage(encoded, message);

    bytes.WriteUInt8(0xAA);
    bytes.WriteUInt16BE(0);
    bytes.WriteUInt16BE(1);
    String16("Credentials");
    bytes.WriteUInt8(1);
    Sized(MakeObject({{"userid", MakeString("u")}}));
    bytes.WriteUInt16BE(2);
    String16("Viewer.getVideo");
    String16("/1");
    Sized(MakeArray({MakeNumber(7)}));
    String16("t");
    String16("");  // a response that is no text is written empty
    bytes.WriteUInt32BE(1);
    bytes.WriteUInt8(0x05);
    EXPECT_EQ(encoded.Data, bytes.Data);

    // Decoding starts at the cursor too, so it is set just behind the AA byte that precedes the
    // message.
    encoded.Position = 1;
    AMFMessage decoded;
    DecodeAMFMessage(decoder, encoded, decoded);
    ASSERT_EQ(decoded.Bodies.size(), 2u);
    EXPECT_EQ(DumpAMFValue(decoded.Bodies[0].Value), DumpAMFValue(message.Bodies[0].Value));
    EXPECT_EQ(encoded.Position, encoded.Size());
}

TEST_F(AMFMessageTest, OnlyTheBooleanTrueIsUnderstoodAsMustUnderstand) {
    const std::pair<AMFValue, std::uint8_t> cases[] = {
        {MakeBool(true), 1}, {MakeBool(false), 0}, {AMFValue(), 0}, {MakeString("true"), 0}, {MakeNumber(1), 0},
    };
    for (const auto& [flag, expected] : cases) {
        ByteBuffer out;
        EncodeAMFMessage(out, {{{MakeString("h"), flag, AMFValue()}}, {}});
        // The flag is at offset 7: version 2 bytes, header count 2, name length 2 and the one
        // letter of the name.
        EXPECT_EQ(out.Data.at(7), expected) << DumpAMFValue(flag);
    }
}

// The error `message` raises when encoded, "" when it encodes.
std::string EncodeError(const AMFMessage& message) {
    ByteBuffer out;
    try {
        EncodeAMFMessage(out, message);
    } catch (const EAMFError& e) {
        return e.what();
    }
    return std::string();
}

TEST(AMFMessageEncodeTest, HoldsAtMost32766HeadersAndBodies) {
    AMFMessage bodies;
    // Resizing fills the list with entries whose fields are all null, which encode without error,
    // so nothing but the count can cause a refusal.
    bodies.Bodies.resize(32766);
    EXPECT_EQ(EncodeError(bodies), "");
    bodies.Bodies.emplace_back();
    EXPECT_EQ(EncodeError(bodies), "Too many message bodies.");
    AMFMessage headers;
    headers.Headers.resize(32766);
    EXPECT_EQ(EncodeError(headers), "");
    headers.Headers.emplace_back();
    EXPECT_EQ(EncodeError(headers), "Too many message headers.");

    ByteBuffer out;
    // Drops the entry that was one too many, so the largest accepted count can be encoded and read
    // back whole.
    bodies.Bodies.pop_back();
    EncodeAMFMessage(out, bodies);
    out.Position = 0;
    AMFMessage decoded;
    AMFDecoder decoder;
    DecodeAMFMessage(decoder, out, decoded);
    EXPECT_EQ(decoded.Bodies.size(), 32766u);
}

TEST(AMFMessageEncodeTest, NamesTargetsAndResponsesHoldAt65535Bytes) {
    const AMFValue longest = MakeString(std::string(65535, 'n'));
    const AMFValue tooLong = MakeString(std::string(65536, 'n'));
    // The longest text passes as header name, target and response at once. In the cases below one
    // field at a time is a byte longer, and the message tells which rule applied: the first three
    // count as names, the body's value as a string.
    EXPECT_EQ(EncodeError({{{longest, AMFValue(), AMFValue()}}, {{longest, longest, AMFValue()}}}), "");
    EXPECT_EQ(EncodeError({{{tooLong, AMFValue(), AMFValue()}}, {}}), "Too long property name.");
    EXPECT_EQ(EncodeError({{}, {{tooLong, AMFValue(), AMFValue()}}}), "Too long property name.");
    EXPECT_EQ(EncodeError({{}, {{AMFValue(), tooLong, AMFValue()}}}), "Too long property name.");
    EXPECT_EQ(EncodeError({{}, {{AMFValue(), AMFValue(), tooLong}}}), "Too long string.");
}

TEST_F(AMFMessageTest, RefusesOtherVersionsAndShortValues) {
    const std::pair<const char*, const char*> cases[] = {
        {"00 03 00 00 00 00", "not supoorted AMF version."},
        // A value that needs more than its length, though the message goes on.
        {"00 00 00 00 00 01 00 00 00 00 00 00 00 01 02 00", "Buffer overrun."},
        // A length beyond the data: nothing is reserved for it.
        {"00 00 00 01 00 01 61 00 FF FF FF FF 05", "Buffer overrun."},
        {"00 00 FF FF 00 01 61 00 00 00 00 01 05", "Buffer overrun."},
    };
    // Each case gets a new message, while the fixture's decoder is shared by all of them. Error
    // texts are compared whole, so rewording one in the codec fails here.
    for (const auto& [hex, error] : cases) {
        ByteBuffer input = Hex(hex);
        AMFMessage partial;
        try {
            DecodeAMFMessage(decoder, input, partial);
            ADD_FAILURE() << hex;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), error) << hex;
        }
    }
}

}  // namespace
