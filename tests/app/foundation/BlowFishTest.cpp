/*
 * Tests the CBlowFish cipher with published vectors, with OpenSSL as the reference in chained
 * mode, and for input split over calls or ending in a short block. SwapHalves converts blocks on
 * their way to and from the big-endian references. SetKey also sets the starting chain blocks, and
 * each later call moves the chain on, so a test sets the key again when it wants to begin anew
 * with the same object.
 */
#include <gtest/gtest.h>

#include <openssl/blowfish.h>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/foundation/BlowFish.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    // Two digits make one byte. With an odd count the last digit would become a byte of its own,
    // so "ABC" would give AB 0C.
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The published vectors read each half big-endian; this cipher reads them little-endian.
Bytes SwapHalves(Bytes bytes) {
    // Reverses each whole group of four, so 01 02 03 04 becomes 04 03 02 01, and a second pass
    // restores it. A tail shorter than four bytes stays as it is.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) std::reverse(bytes.begin() + i, bytes.begin() + i + 4);
    return bytes;
}

Bytes RandomBytes(std::mt19937& random, std::size_t size) {
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<unsigned char>(random());
    return bytes;
}

// As the starting chain block, zeros change nothing when they are XORed into the first block. A
// single block then encrypts as it would without chaining, which is what the published vectors
// show.
const unsigned char kZeroBlock[8] = {};

TEST(BlowFishTest, PublishedVectorsHoldWithTheHalvesByteSwapped) {
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    for (const Vector& v : {
             Vector{"0000000000000000", "0000000000000000", "4EF997456198DD78"},
             Vector{"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
             Vector{"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
             Vector{"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
             Vector{"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
         }) {
        const Bytes key = FromHex(v.key);
        CBlowFish cipher;
        cipher.SetKey(key.data(), static_cast<int>(key.size()), kZeroBlock, kZeroBlock);
        const Bytes plain = SwapHalves(FromHex(v.plain));
        Bytes out(8);
        EXPECT_EQ(cipher.EncryptBuffer(plain.data(), out.data(), 8), 8);
        EXPECT_EQ(out, SwapHalves(FromHex(v.cipher))) << v.key;
        // Decrypts in place. The decryption chain is separate from the one that encryption has
        // just moved on, so it still holds its starting block; with one shared chain the plain
        // text would not come back.
        cipher.DecryptBuffer(out.data(), out.data(), 8);
        EXPECT_EQ(out, plain) << v.key;
    }
}

// OpenSSL's Blowfish in CBC mode, with the halves of every block byte-swapped around it.
TEST(BlowFishTest, AgreesWithOpenSslInChainedMode) {
    // The fixed seed gives the same keys and data on every run, so a reported round can be
    // reproduced.
    std::mt19937 random(20090615);
    for (int round = 0; round < 40; ++round) {
        // Gives key lengths from 1 to 56 bytes, where 56 bytes are Blowfish's maximum of 448 bits.
        const Bytes key = RandomBytes(random, 1 + random() % 56);
        const Bytes iv = RandomBytes(random, 8);
        const Bytes plain = RandomBytes(random, 8 * (1 + random() % 8));

        CBlowFish cipher;
        cipher.SetKey(key.data(), static_cast<int>(key.size()), iv.data(), iv.data());
        Bytes ours(plain.size());
        cipher.EncryptBuffer(plain.data(), ours.data(), static_cast<int>(plain.size()));

        BF_KEY reference;
        BF_set_key(&reference, static_cast<int>(key.size()), key.data());
        // BF_cbc_encrypt writes the last cipher block back into the vector it is given, so it
        // needs a copy that it may change.
        Bytes referenceIv = SwapHalves(iv);
        const Bytes swappedPlain = SwapHalves(plain);
        Bytes theirs(plain.size());
        BF_cbc_encrypt(swappedPlain.data(), theirs.data(), static_cast<long>(plain.size()), &reference,
                       referenceIv.data(), BF_ENCRYPT);
        EXPECT_EQ(ours, SwapHalves(theirs)) << "round " << round;

        Bytes back(ours.size());
        cipher.DecryptBuffer(ours.data(), back.data(), static_cast<unsigned>(ours.size()));
        EXPECT_EQ(back, plain) << "round " << round;
    }
}

TEST(BlowFishTest, ChainsCarryOverFromCallToCall) {
    const std::string key = "{00000000-1111-2222-3333-444444444444}";
    const unsigned char iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    const Bytes plain = FromHex("00112233445566778899AABBCCDDEEFF");

    CBlowFish whole;
    whole.SetKey(keyBytes, static_cast<int>(key.size()), iv, iv);
    Bytes once(16);
    whole.EncryptBuffer(plain.data(), once.data(), 16);

    CBlowFish pieces;
    pieces.SetKey(keyBytes, static_cast<int>(key.size()), iv, iv);
    Bytes twice(16);
    pieces.EncryptBuffer(plain.data(), twice.data(), 8);
    // This call has to start from the cipher block that the first call ended with. If it began at
    // the initial vector again, the last eight bytes would differ from the single call.
    pieces.EncryptBuffer(plain.data() + 8, twice.data() + 8, 8);
    EXPECT_EQ(twice, once);

    Bytes back(16);
    pieces.DecryptBuffer(once.data(), back.data(), 8);
    pieces.DecryptBuffer(once.data() + 8, back.data() + 8, 8);
    EXPECT_EQ(back, plain);
}

TEST(BlowFishTest, TheLastBlockIsCompletedWithZeros) {
    const unsigned char key[] = "key";
    CBlowFish cipher;
    EXPECT_EQ(cipher.GetPaddedLength(0), 0);
    for (int length = 1; length <= 8; ++length) EXPECT_EQ(cipher.GetPaddedLength(length), 8) << length;
    for (int length = 9; length <= 16; ++length) EXPECT_EQ(cipher.GetPaddedLength(length), 16) << length;

    // Ten bytes fill one block and two bytes of the next, so six zeros complete the data to 16.
    const Bytes data = FromHex("0102030405060708090A");
    Bytes padded = data;
    padded.resize(16, 0);

    cipher.SetKey(key, 3, kZeroBlock, kZeroBlock);
    Bytes expected(16);
    cipher.EncryptBuffer(padded.data(), expected.data(), 16);

    cipher.SetKey(key, 3, kZeroBlock, kZeroBlock);
    // The output needs room for the padded length of 16, not just for the ten bytes passed in. The
    // filler would show a byte that the call left unwritten.
    Bytes copied(16, 0xEE);
    EXPECT_EQ(cipher.EncryptBuffer(data.data(), copied.data(), 10), 16);
    EXPECT_EQ(copied, expected);

    cipher.SetKey(key, 3, kZeroBlock, kZeroBlock);
    Bytes inPlace = data;
    inPlace.resize(16, 0xEE);  // what lies behind the data is overwritten with zeros first
    EXPECT_EQ(cipher.EncryptBuffer(inPlace.data(), inPlace.data(), 10), 16);
    EXPECT_EQ(inPlace, expected);
}

}  // namespace
