/*
 * Enciphers and deciphers buffers in 8-byte blocks. SetKey has to run first: it derives the
 * subkeys and boxes that both directions use and sets the two chains. Each direction then advances
 * a chain of its own, so calls to encrypt and to decrypt may alternate on one object.
 */
#include "app/foundation/BlowFish.h"

#include <cstring>
#include <utility>

#include "app/foundation/BlowFishTables.h"

namespace {

constexpr int kBlockSize = 8;

// The lowest byte comes first: 01 02 03 04 gives 0x04030201.
std::uint32_t ReadHalf(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

void WriteHalf(std::uint32_t half, unsigned char* bytes) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(half >> (8 * i));
}

void XorBlock(unsigned char* block, const std::array<unsigned char, 8>& with) {
    for (int i = 0; i < kBlockSize; ++i) block[i] ^= with[static_cast<std::size_t>(i)];
}

}  // namespace

// Each byte of x picks from its own box, the highest byte from the first; the sums wrap at 32
// bits.
std::uint32_t CBlowFish::Round(std::uint32_t x) const {
    return ((boxes_[0][x >> 24] + boxes_[1][(x >> 16) & 0xFF]) ^ boxes_[2][(x >> 8) & 0xFF]) + boxes_[3][x & 0xFF];
}

void CBlowFish::Encipher(std::uint32_t& left, std::uint32_t& right) const {
    for (std::size_t i = 0; i < 16; ++i) {
        left ^= subkeys_[i];
        right ^= Round(left);
        std::swap(left, right);
    }
    // Undoes the swap of the last round, so that the two final subkeys meet the halves they belong
    // to.
    std::swap(left, right);
    right ^= subkeys_[16];
    left ^= subkeys_[17];
}

// The same steps as Encipher with the subkeys taken from 17 down to 0, which reverses it; Round
// itself needs no inverse.
void CBlowFish::Decipher(std::uint32_t& left, std::uint32_t& right) const {
    for (std::size_t i = 17; i > 1; --i) {
        left ^= subkeys_[i];
        right ^= Round(left);
        std::swap(left, right);
    }
    std::swap(left, right);
    right ^= subkeys_[1];
    left ^= subkeys_[0];
}

void CBlowFish::SetKey(const unsigned char* key, int keyLength, const unsigned char* encryptInitialBlock,
                       const unsigned char* decryptInitialBlock) {
    std::memcpy(encryptChain_.data(), encryptInitialBlock, kBlockSize);
    std::memcpy(decryptChain_.data(), decryptInitialBlock, kBlockSize);
    std::memcpy(subkeys_.data(), kBlowFishInitialSubkeys, sizeof kBlowFishInitialSubkeys);
    std::memcpy(boxes_.data(), kBlowFishInitialBoxes, sizeof kBlowFishInitialBoxes);

    // The key is repeated to cover all 72 bytes of subkeys: with 5 bytes the first word takes
    // bytes 0 to 3, the second 4, 0, 1 and 2. The index is taken modulo keyLength, which therefore
    // must not be 0.
    int next = 0;
    for (std::uint32_t& subkey : subkeys_) {
        std::uint32_t word = 0;
        for (int i = 0; i < 4; ++i) {
            word = word << 8 | key[next];
            next = (next + 1) % keyLength;
        }
        subkey ^= word;
    }

    // Each pair is the encipherment of the one before, made with the subkeys and boxes replaced so
    // far, so the order of these loops is part of the result.
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    for (std::size_t i = 0; i < subkeys_.size(); i += 2) {
        Encipher(left, right);
        subkeys_[i] = left;
        subkeys_[i + 1] = right;
    }
    for (auto& box : boxes_) {
        for (std::size_t i = 0; i < box.size(); i += 2) {
            Encipher(left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
}

// Rounds up by clearing the low three bits: 13 + 7 = 20 gives 16, and 8 + 7 = 15 gives 8.
int CBlowFish::GetPaddedLength(int length) const { return length <= 0 ? 0 : (length + 7) & ~7; }

int CBlowFish::EncryptBuffer(const unsigned char* input, unsigned char* output, int length) {
    const int padded = GetPaddedLength(length);
    for (int offset = 0; offset < padded; offset += kBlockSize) {
        unsigned char* block = output + offset;
        const int data = length - offset < kBlockSize ? length - offset : kBlockSize;
        if (input != output) std::memcpy(block, input + offset, static_cast<std::size_t>(data));
        // Writes nothing for a full block. When working in place, it overwrites the bytes between
        // length and the padded end.
        std::memset(block + data, 0, static_cast<std::size_t>(kBlockSize - data));

        XorBlock(block, encryptChain_);
        std::uint32_t left = ReadHalf(block);
        std::uint32_t right = ReadHalf(block + 4);
        Encipher(left, right);
        WriteHalf(left, block);
        WriteHalf(right, block + 4);
        std::memcpy(encryptChain_.data(), block, kBlockSize);
    }
    return padded;
}

void CBlowFish::DecryptBuffer(const unsigned char* input, unsigned char* output, unsigned length) {
    for (unsigned offset = 0; offset + kBlockSize <= length; offset += kBlockSize) {
        unsigned char* block = output + offset;
        if (input != output) std::memcpy(block, input + offset, kBlockSize);

        // Kept because deciphering overwrites the block, and the next block needs this cipher text
        // as its chain.
        std::array<unsigned char, 8> cipherText;
        std::memcpy(cipherText.data(), block, kBlockSize);
        std::uint32_t left = ReadHalf(block);
        std::uint32_t right = ReadHalf(block + 4);
        Decipher(left, right);
        WriteHalf(left, block);
        WriteHalf(right, block + 4);
        XorBlock(block, decryptChain_);
        decryptChain_ = cipherText;
    }
}
