/*
 * Turns account texts into their stored base64 form and back. Encrypting packs the length, the
 * text and the padding into one buffer, enciphers it in place and encodes it; decrypting takes the
 * same steps backwards and answers an empty text as soon as one cannot be done. Both directions
 * set up the cipher through KeyCipher, so they agree on the key and the initial block. The
 * AnsiString overloads cut their input at the first NUL and forward.
 */
#include "app/foundation/PasswordProtection.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "AccountCipherSettings.h"
#include "app/foundation/Base64.h"
#include "app/foundation/BlowFish.h"
#include "platform/text/NulTerminated.h"

namespace {

// sizeof also counts the terminating NUL, which is no part of the key.
constexpr int kKeyLength = sizeof kAccountKey - 1;
static_assert(kKeyLength == 38, "the account key is a braced GUID text");

constexpr std::size_t kLengthField = 4;

void KeyCipher(CBlowFish& cipher) {
    cipher.SetKey(reinterpret_cast<const unsigned char*>(kAccountKey), kKeyLength, kAccountInitialBlock,
                  kAccountInitialBlock);
}

}  // namespace

std::string EncryptPassword(const std::string& plainText) {
    if (plainText.empty()) return {};
    const std::size_t length = plainText.size();
    // Length field plus text, rounded up to whole 8-byte blocks: 5 characters need 9 bytes and get
    // 16, 12 characters fill 16 exactly.
    std::vector<unsigned char> buffer((length + kLengthField + 7) & ~std::size_t{7}, 0);
    for (std::size_t i = 0; i < kLengthField; ++i) buffer[i] = static_cast<unsigned char>(length >> (8 * i));
    std::memcpy(buffer.data() + kLengthField, plainText.data(), length);

    CBlowFish cipher;
    KeyCipher(cipher);
    cipher.EncryptBuffer(buffer.data(), buffer.data(), static_cast<int>(buffer.size()));
    std::string result;
    Base64Encode(result, buffer.data(), buffer.size());
    return result;
}

std::string DecryptPassword(const std::string& protectedText) {
    if (protectedText.empty()) return {};
    std::vector<unsigned char> buffer;
    if (!Base64Decode(protectedText, buffer)) return {};
    buffer.resize((buffer.size() + 7) & ~std::size_t{7}, 0);
    // Only groups of fill characters: no length field to read.
    if (buffer.empty()) return {};

    CBlowFish cipher;
    KeyCipher(cipher);
    cipher.DecryptBuffer(buffer.data(), buffer.data(), static_cast<unsigned>(buffer.size()));
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < kLengthField; ++i) length |= std::uint32_t{buffer[i]} << (8 * i);
    // A wrong key deciphers to an arbitrary length, so it is checked against the data: a 16-byte
    // buffer allows at most 12. The buffer holds at least 8 bytes here, so the subtraction cannot
    // wrap.
    if (length > buffer.size() - kLengthField) return {};
    return platform::UpToFirstNul(std::string(buffer.begin() + kLengthField, buffer.begin() + kLengthField + length));
}

AnsiString EncryptPassword(const AnsiString& plainText) {
    return AnsiString(EncryptPassword(platform::UpToFirstNul(plainText)));
}

AnsiString DecryptPassword(const AnsiString& protectedText) {
    return AnsiString(DecryptPassword(platform::UpToFirstNul(protectedText)));
}
