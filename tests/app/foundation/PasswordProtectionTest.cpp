/*
 * Exercises EncryptPassword and DecryptPassword as a pair, for both std::string and AnsiString.
 * Protected text is padded Base64 over whole cipher blocks with a length field inside, and the
 * tests derive sizes and failure cases from that layout. Input that cannot be read back gives an
 * empty string, not an exception.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/PasswordProtection.h"

namespace {

// Protected texts are compared by their properties; the build's key itself is never shown.
TEST(PasswordProtectionTest, EmptyStaysEmpty) {
    EXPECT_EQ(EncryptPassword(std::string()), "");
    EXPECT_EQ(DecryptPassword(std::string()), "");
}

TEST(PasswordProtectionTest, LengthGrowsInWholeBlocks) {
    struct Range {
        std::size_t from, to, length;
        const char* ending;
    };
    // The ranges fit a 4-byte length field plus the text, rounded up to 8-byte blocks. For n = 5
    // that is 9 bytes, padded to 16, which Base64 writes as 24 characters ending in "==".
    for (const Range& r : {Range{1, 4, 12, "="}, Range{5, 12, 24, "=="}, Range{13, 20, 32, ""}}) {
        for (std::size_t n = r.from; n <= r.to; ++n) {
            const std::string protectedText = EncryptPassword(std::string(n, 'p'));
            EXPECT_EQ(protectedText.size(), r.length) << n;
            const std::size_t fill = protectedText.size() - protectedText.find_last_not_of('=') - 1;
            EXPECT_EQ(fill, std::string(r.ending).size()) << n;
        }
    }
}

TEST(PasswordProtectionTest, TheSameTextGivesTheSameProtectedText) {
    EXPECT_EQ(EncryptPassword(std::string("hunter2")), EncryptPassword(std::string("hunter2")));
    EXPECT_NE(EncryptPassword(std::string("hunter2")), EncryptPassword(std::string("hunter3")));
}

TEST(PasswordProtectionTest, TextsComeBackUnchanged) {
    std::string everyByte;
    // Starts at 1 because a NUL would end the text early.
    for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);
    for (const std::string& text : {std::string("a"), std::string("user@example.com"), std::string("パスワード"),
                                    std::string(" spaces and = signs "), std::string(200, 'x'), everyByte}) {
        EXPECT_EQ(DecryptPassword(EncryptPassword(text)), text);
        EXPECT_EQ(DecryptPassword(EncryptPassword(AnsiString(text))), AnsiString(text));
    }
}

TEST(PasswordProtectionTest, TextsEndAtTheirFirstNul) {
    // The explicit length 5 keeps the NUL and "cd"; without it the string would stop at "ab".
    const std::string withNul("ab\0cd", 5);
    EXPECT_EQ(DecryptPassword(EncryptPassword(withNul)), "ab") << "the stored bytes are cut when read";
    // The AnsiString form is cut before it is encrypted, so its protected text equals that of
    // "ab".
    EXPECT_EQ(EncryptPassword(AnsiString(withNul)), EncryptPassword(std::string("ab")));
}

TEST(PasswordProtectionTest, AnythingElseReadsAsEmpty) {
    const std::string stored = EncryptPassword(std::string("secret password"));
    for (std::size_t at : {std::size_t{0}, std::size_t{5}, stored.size()}) {
        for (const char* inserted : {" ", "\n", "\r\n", "\xc3\xa9"}) {
            std::string damaged = stored;
            damaged.insert(at, inserted);
            EXPECT_EQ(DecryptPassword(damaged), "") << at;
        }
    }
    // Ciphertext that is not ours deciphers to a length field beyond the data.
    EXPECT_EQ(DecryptPassword(std::string("AAAAAAAAAAA=")), "");
    // 12 characters hold only one whole block, too short for the 15 characters that were stored.
    EXPECT_EQ(DecryptPassword(stored.substr(0, 12)), "") << "cut to its first block";
    // Nothing decodes, so there is no length field to read.
    for (const char* empty : {"====", "A===", "A", "========"})
        EXPECT_EQ(DecryptPassword(std::string(empty)), "") << empty;
}

}  // namespace
