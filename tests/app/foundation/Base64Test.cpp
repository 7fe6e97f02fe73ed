/*
 * Tests the Base64 encoder and decoder with fixed vectors, with OpenSSL as the reference for
 * random bytes, and with odd texts that the decoder accepts or refuses. Encoding goes through one
 * small wrapper, while decoding is called directly because its return value and its output are
 * checked apart. Decoding appends to the vector it gets, so each round trip starts from an empty
 * one.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <random>
#include <string>
#include <vector>

#include "app/foundation/Base64.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string Encode(const Bytes& bytes) {
    // The old content shows that the encoder replaces the string; with appending, even the empty
    // input would fail.
    std::string out = "left over";
    Base64Encode(out, bytes.data(), bytes.size());
    return out;
}

TEST(Base64Test, CharacterValues) {
    EXPECT_EQ(Base64CharValue('A'), 0);
    EXPECT_EQ(Base64CharValue('Z'), 25);
    EXPECT_EQ(Base64CharValue('a'), 26);
    EXPECT_EQ(Base64CharValue('z'), 51);
    EXPECT_EQ(Base64CharValue('0'), 52);
    EXPECT_EQ(Base64CharValue('9'), 61);
    EXPECT_EQ(Base64CharValue('+'), 62);
    EXPECT_EQ(Base64CharValue('/'), 63);
    EXPECT_EQ(Base64CharValue('='), -1);
    // The last two are negative where char is signed, so the lookup must cope with values below
    // zero.
    for (char c : {' ', '\n', '-', '_', '\0', '\x80', '\xff'}) EXPECT_EQ(Base64CharValue(c), -2) << int(c);
}

TEST(Base64Test, RfcVectorsBothWays) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Encode(BytesOf(plain)), encoded);
        Bytes decoded;
        EXPECT_TRUE(Base64Decode(encoded, decoded));
        EXPECT_EQ(decoded, BytesOf(plain)) << encoded;
    }
}

TEST(Base64Test, AgreesWithOpenSslOnRandomBytes) {
    std::mt19937 random(4648);
    for (std::size_t size = 0; size < 70; ++size) {
        Bytes bytes(size);
        for (auto& b : bytes) b = static_cast<unsigned char>(random());
        // Four characters for each started group of three bytes, plus one for the NUL that
        // EVP_EncodeBlock writes: size 4 needs 4 * 2 + 1 = 9. Resizing to the returned length
        // drops the NUL again.
        std::string reference(4 * ((size + 2) / 3) + 1, '\0');
        reference.resize(static_cast<std::size_t>(
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(reference.data()), bytes.data(), static_cast<int>(size))));
        EXPECT_EQ(Encode(bytes), reference) << size;
        Bytes decoded;
        EXPECT_TRUE(Base64Decode(reference, decoded));
        EXPECT_EQ(decoded, bytes) << size;
    }
}

TEST(Base64Test, DecodingFollowsItsOwnGroupRules) {
    // In "Z=g=", Z is 25 (011001) and the "=" after it adds 000000, so the first byte is 01100100,
    // the letter d. Two significant characters give just that one byte.
    const std::pair<const char*, std::string> cases[] = {
        {"Zm8", "fo"},  // a short last group is completed with "="
        {"Zg", "f"},
        {"Z", ""},  // one significant character gives no byte
        {"====", ""},
        {"Zg==Zm8=", "ffo"},  // "=" inside the text does not end it
        {"Z=g=", "d"},        // "=" counts as six zero bits where it stands
        {"Zm9vYmFy", "foobar"},
    };
    for (const auto& [encoded, plain] : cases) {
        Bytes decoded;
        EXPECT_TRUE(Base64Decode(encoded, decoded)) << encoded;
        EXPECT_EQ(decoded, BytesOf(plain)) << encoded;
    }
}

TEST(Base64Test, AForeignCharacterStopsDecodingAndKeepsEarlierGroups) {
    Bytes decoded = BytesOf(">");
    EXPECT_FALSE(Base64Decode("Zm9v Zg=", decoded));
    EXPECT_EQ(decoded, BytesOf(">foo")) << "bytes are appended; earlier groups stay";
    // A line feed is foreign too, so text wrapped into lines is refused, as is the "-" of the
    // URL-safe alphabet.
    for (const char* text : {"Zm9v\nZg==", "Zm-v", "Zm9\xc3\xa9"}) {
        Bytes out;
        EXPECT_FALSE(Base64Decode(text, out)) << text;
    }
}

}  // namespace
