#pragma once

#include <array>
#include <cstdint>

// The Blowfish block cipher in cipher-block chaining mode. Blocks are read as two little-endian
// 32-bit halves, so the published test vectors hold with the bytes of each half reversed. The
// chains carry over from call to call: two 8-byte calls equal one 16-byte call.
class CBlowFish {
public:
    CBlowFish() = default;
    CBlowFish(const CBlowFish&) = delete;
    CBlowFish& operator=(const CBlowFish&) = delete;

    // Keys the cipher with `keyLength` (1 to 56) bytes and starts both chains from their initial
    // blocks of 8 bytes.
    void SetKey(const unsigned char* key, int keyLength, const unsigned char* encryptInitialBlock,
                const unsigned char* decryptInitialBlock);

    // The smallest multiple of 8 not below `length`.
    int GetPaddedLength(int length) const;

    // Enciphers `length` bytes, the last block completed with zeros, and answers the padded
    // length; `output` (which may be `input`) must hold that many bytes.
    int EncryptBuffer(const unsigned char* input, unsigned char* output, int length);

    // Deciphers `length` bytes, a multiple of 8; `output` may be `input`.
    void DecryptBuffer(const unsigned char* input, unsigned char* output, unsigned length);

private:
    std::uint32_t Round(std::uint32_t x) const;
    void Encipher(std::uint32_t& left, std::uint32_t& right) const;
    void Decipher(std::uint32_t& left, std::uint32_t& right) const;

    std::array<std::uint32_t, 18> subkeys_{};
    std::array<std::array<std::uint32_t, 256>, 4> boxes_{};
    std::array<unsigned char, 8> encryptChain_{};
    std::array<unsigned char, 8> decryptChain_{};
};
