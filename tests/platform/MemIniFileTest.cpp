/*
 * Checks how an ini text is split into sections, keys and values, and which default comes back
 * when something is absent. Read writes a text to the fixture's file and parses it from there, and
 * the tests then query the resulting TMemIniFile.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/ini/MemIniFile.h"

namespace {

class MemIniFileTest : public ::testing::Test {
protected:
    // Each call overwrites the same file. The temporary stream is closed at the end of its
    // statement, so the whole text is written before the parser opens the file.
    TMemIniFile Read(const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
        return TMemIniFile(path);
    }

    // TMPDIR must be set for the test run, since a string cannot be made from a null pointer.
    const std::string path = std::string(std::getenv("TMPDIR")) + "/test.ini";
};

TEST_F(MemIniFileTest, LinesAreTrimmedAndValuesKeptAsWritten) {
    // The line ends are mixed on purpose: \r\n, a lone \r after Title, and \n. Command0 is found
    // as a key only if the lone \r ends a line. Of several equals signs the first one splits, so
    // Equation has the value "a=b".
    const TMemIniFile ini = Read(
        "Orphan=before any section\n"
        "  ; a comment\n"
        "\t[ Item0 ]  \r\n"
        "  Title  =  \"quoted\" value  \r"
        "Command0=\"<%AppPath%>\\ffmpeg\\ffmpeg\" -i \"<%InputFile%>\"\n"
        "no equals sign\n"
        "Equation = a=b\n"
        ";Commented=1\n"
        "Empty=\n");
    EXPECT_TRUE(ini.SectionExists("item0"));
    EXPECT_EQ(ini.ReadString("ITEM0", "title", "-"), "\"quoted\" value");
    EXPECT_EQ(ini.ReadString("Item0", "Command0", "-"), "\"<%AppPath%>\\ffmpeg\\ffmpeg\" -i \"<%InputFile%>\"");
    EXPECT_EQ(ini.ReadString("Item0", "Equation", "-"), "a=b");
    EXPECT_TRUE(ini.ValueExists("Item0", "Empty"));
    EXPECT_EQ(ini.ReadString("Item0", "Empty", "-"), "");
    EXPECT_FALSE(ini.ValueExists("Item0", "no equals sign"));
    EXPECT_FALSE(ini.ValueExists("Item0", "Commented"));
    EXPECT_FALSE(ini.ValueExists("Item0", "Orphan"));
    EXPECT_EQ(ini.ReadString("Item0", "Missing", "default"), "default");
    EXPECT_EQ(ini.ReadString("Item9", "Title", "default"), "default");
}

TEST_F(MemIniFileTest, AByteOrderMarkIsSkippedOnlyAtTheStart) {
    EXPECT_TRUE(Read("\xEF\xBB\xBF[Item0]\nTitle=x\n").SectionExists("Item0"));
    // In the second line the mark is not stripped, so the plain name Key is not found.
    const TMemIniFile ini = Read("[A]\n\xEF\xBB\xBFKey=1\n");
    EXPECT_FALSE(ini.ValueExists("A", "Key"));
}

TEST_F(MemIniFileTest, TheFirstOfTwoEqualKeysWinsAndARepeatedSectionContinues) {
    // [ITEM0] continues Item0: its Type is added, but its title does not replace the first one.
    const TMemIniFile ini = Read("[Item0]\nTitle=first\n[Other]\n[ITEM0]\ntitle=second\nType=psp\n");
    EXPECT_EQ(ini.ReadString("Item0", "Title", ""), "first");
    EXPECT_EQ(ini.ReadString("Item0", "Type", ""), "psp");
}

TEST_F(MemIniFileTest, IntegersAreDecimal) {
    // 99 is the default passed to ReadInteger, so it marks a refused text. 2147483648 is refused
    // as one more than an int holds.
    const std::pair<const char*, int> cases[] = {
        {"1", 1},    {"-7", -7},  {"+3", 3},  {"007", 7},         {"2147483647", 2147483647},
        {"", 99},    {"yes", 99}, {"1x", 99}, {"2147483648", 99}, {"0x10", 99},
        {"+-1", 99}, {"1 2", 99},
    };
    for (const auto& [text, number] : cases) {
        EXPECT_EQ(Read(std::string("[S]\nN=") + text + "\n").ReadInteger("S", "N", 99), number) << text;
    }
    EXPECT_EQ(Read("[S]\n").ReadInteger("S", "N", 99), 99);
}

TEST_F(MemIniFileTest, AMissingOrUnreadableFileHasNoSections) {
    EXPECT_FALSE(TMemIniFile(path + ".missing").SectionExists("Item0"));
    const std::string folder = path + ".d";
    // A folder exists under its path but has no text to read, unlike the missing file above.
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(TMemIniFile(folder).SectionExists("Item0"));
}

}  // namespace
