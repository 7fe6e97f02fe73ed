/*
 * Checks how LoadTranscodingItems turns the numbered sections of an ini file into a list of items.
 * Load writes the given text as "Transcoding.ini" into the fixture's folder and runs the loader on
 * an empty list, so a test states only the text and the items it expects. SetUp has pointed the
 * program folder there before, which is how the loader finds the file. With the flag set, a
 * built-in download-only item comes first and shifts the file's items by one.
 */
#include <gtest/gtest.h>

#include "app/foundation/TranscodingFormats.h"
#include "platform/process/ProgramPath.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Each test gets a program folder of its own, so no two share a "Transcoding.ini".
class TranscodingFormatsTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetProgramFolderForTesting(folder.path()); }
    void TearDown() override { platform::SetProgramFolderForTesting(""); }

    TFormatItemContainer Load(const std::string& ini, bool withDownloadOnly = false) {
        WriteTextFile(folder / "Transcoding.ini", ini);
        TFormatItemContainer items;
        LoadTranscodingItems(items, withDownloadOnly);
        return items;
    }

    // As a member it is made before SetUp and destroyed after TearDown, so the program folder is
    // reset before this folder goes.
    ScratchFolder folder;
};

TEST_F(TranscodingFormatsTest, WithoutAFileOnlyTheBuiltInItemIsAdded) {
    TFormatItemContainer items;
    LoadTranscodingItems(items, true);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Title, "ダウンロードのみ");
    EXPECT_TRUE(items[0].Commands.empty());
    EXPECT_EQ(items[0].Type, ftDownloadOnly);

    // The loader appends, so the item of the first call has to go before the list can be checked
    // for emptiness.
    items.clear();
    LoadTranscodingItems(items, false);
    EXPECT_TRUE(items.empty());
}

// Command1 is missing, so "c" is dropped; Item1 is missing, so Item2 is not reached. The two items
// are the built-in one and "first".
TEST_F(TranscodingFormatsTest, ItemsAndCommandsStopAtTheFirstMissingNumber) {
    const TFormatItemContainer items = Load(
        "[Item0]\nTitle=first\nCommand0=a\nCommand2=c\n"
        "[Item2]\nTitle=unreachable\n",
        true);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Title, "ダウンロードのみ");
    EXPECT_EQ(items[1].Title, "first");
    EXPECT_EQ(items[1].Commands, (std::vector<AnsiString>{"a"}));
}

TEST_F(TranscodingFormatsTest, TypeWordsAnyCaseAndLabels) {
    struct Case {
        const char* lines;
        int type;
    };
    // With a command the type word decides, and an unknown or missing word gives ftPc. Without one
    // "Label" decides: a nonzero number such as -1 gives ftLabel, while 0, a word or nothing gives
    // ftDownloadOnly.
    for (const Case& c : {
             Case{"Command0=x\nType=psp", ftPsp},
             Case{"Command0=x\nType=PSP", ftPsp},
             Case{"Command0=x\nType=pSp", ftPsp},
             Case{"Command0=x\nType=IPod", ftIPod},
             Case{"Command0=x\nType=WII", ftWii},
             Case{"Command0=x\nType=Audio", ftAudio},
             Case{"Command0=x\nType=pc", ftPc},
             Case{"Command0=x\nType=psp2", ftPc},
             Case{"Command0=x", ftPc},
             Case{"Command0=x\nType=psp\nLabel=1", ftPsp},  // with commands "Label" is not read
             Case{"Type=audio", ftDownloadOnly},            // without commands "Type" is not read
             Case{"Type=audio\nLabel=1", ftLabel},
             Case{"Label=-1", ftLabel},
             Case{"Label=0", ftDownloadOnly},
             Case{"Label=yes", ftDownloadOnly},
             Case{"Label=", ftDownloadOnly},
         }) {
        const TFormatItemContainer items = Load(std::string("[Item0]\nTitle=t\n") + c.lines + "\n");
        ASSERT_EQ(items.size(), 1u) << c.lines;
        EXPECT_EQ(items[0].Type, c.type) << c.lines;
    }
}

// A quote at both ends is not enough: in "x" y "z" they belong to different words and stay. A
// doubled opening quote with a quote at the end loses the outer pair. Two quotes alone stay, three
// leave one.
TEST_F(TranscodingFormatsTest, OnlyACommandWrappedWholeInQuotesLosesThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"\"\"/opt/ffmpeg\" -i \"in\"\"", "\"/opt/ffmpeg\" -i \"in\""},
        {"\"\"", "\"\""},
        {"\"\"\"", "\""},
        {"\"/opt/ffmpeg\" -i \"in\"", "\"/opt/ffmpeg\" -i \"in\""},
        {"\"x\" y \"z\"", "\"x\" y \"z\""},
        {"\"\"/opt/ffmpeg\" -i in", "\"\"/opt/ffmpeg\" -i in"},
    };
    for (const auto& [written, read] : cases) {
        const TFormatItemContainer items = Load(std::string("[Item0]\nCommand0=") + written + "\n");
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].Commands.at(0), read) << written;
    }
}

TEST_F(TranscodingFormatsTest, TitlesMissingOrEmpty) {
    const TFormatItemContainer items = Load("[Item0]\nCommand0=x\n[Item1]\nTitle=\nLabel=1\n");
    ASSERT_EQ(items.size(), 2u);
    // Only a missing key gets the placeholder title; a key with no value stays empty.
    EXPECT_EQ(items[0].Title, "タイトルがありません");
    EXPECT_EQ(items[1].Title, "");
}

TEST_F(TranscodingFormatsTest, LoadingAgainAppendsEverythingOnceMore) {
    TFormatItemContainer items = Load("[Item0]\nTitle=a\n[Item1]\nTitle=b\n", true);
    LoadTranscodingItems(items, true);
    // Each load adds three items, so the second one's built-in item is at index 3 and its "b" at
    // 5.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[3].Title, "ダウンロードのみ");
    EXPECT_EQ(items[5].Title, "b");
}

TEST_F(TranscodingFormatsTest, AByteOrderMarkDoesNotHideTheFirstSection) {
    const TFormatItemContainer items = Load("\xEF\xBB\xBF[Item0]\r\nTitle=ビデオ\r\nCommand0=x\r\n");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Title, "ビデオ");
}

}  // namespace
