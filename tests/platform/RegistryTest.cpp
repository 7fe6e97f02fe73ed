/*
 * Exercises the registry kept in a text file, from its line format up to key handles, updates,
 * locking and the rescue of damaged files. Most tests write through one TRegistry and read through
 * another, so a value has to pass through the store the process shares. A write can return before
 * registry.txt itself is replaced, so several tests wait for the disk before they block or inspect
 * the files. Further RegistryStore objects and directly held locks play the part of other
 * programs, while the text tests run the parser and formatter on strings alone.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/fs/FileReplace.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryStore.h"
#include "platform/registry/RegistryText.h"
#include "platform/vcl/Exception.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FolderEvents.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;
using namespace platform::registry;

namespace {

const AnsiString kKey = "\\Software\\HERON Devices\\orbitClip3\\Test";

void WriteFile(const std::string& path, const std::string& text) {
    // Some tests plant a file before any registry write has made the folder, so the parents are
    // made here.
    fs::create_directories(fs::path(path).parent_path());
    WriteTextFile(path, text);
}

class RegistryTest : public ::testing::Test {
protected:
    // Opening stores the key if it is missing. The check is an EXPECT because ASSERT returns
    // without a value and cannot stand in a function that has a result, so after a failure the
    // caller still gets a handle, with no key open.
    TRegistry OpenTestKey() {
        TRegistry reg;
        EXPECT_TRUE(reg.OpenKey(kKey, true));
        return reg;
    }

    FreshRegistry fresh;
};

TEST_F(RegistryTest, OpenKeyCreatesOnlyWhenAllowed) {
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey(kKey, false));
    EXPECT_FALSE(reg.OpenKeyReadOnly(kKey));
    EXPECT_FALSE(fs::exists(FreshRegistry::File())) << "looking creates nothing";

    EXPECT_TRUE(reg.OpenKey(kKey, true));
    TRegistry other;
    EXPECT_TRUE(other.OpenKeyReadOnly(kKey)) << "a created key is stored at once";
    EXPECT_TRUE(other.OpenKeyReadOnly("\\Software\\HERON Devices")) << "parents are created with it";
}

TEST_F(RegistryTest, TypedValuesRoundTripAndRefuseOtherTypes) {
    TRegistry reg = OpenTestKey();
    reg.WriteString("Text", "値");
    reg.WriteInteger("Negative", -5);
    reg.WriteBool("Flag", true);
    // The leading zero would end the data at once if it were taken for text, and 0xff shows that
    // bytes above 0x7f survive.
    const std::uint8_t bytes[] = {0, 0x2c, 0xff};
    reg.WriteBinaryData("Bytes", bytes, sizeof bytes);

    TRegistry reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly(kKey));
    EXPECT_EQ(reader.ReadString("Text"), "値");
    EXPECT_EQ(reader.ReadInteger("Negative"), -5);
    EXPECT_TRUE(reader.ReadBool("Flag"));
    EXPECT_EQ(reader.ReadBinaryData("Bytes"), std::vector<std::uint8_t>(bytes, bytes + 3));

    // A value reads back only as the kind it was stored as, and a mismatch raises just as a
    // missing name does. Reading a number as a flag is the exception, tested next, so that pair is
    // absent here.
    EXPECT_THROW(reader.ReadInteger("Text"), ERegistryException);
    EXPECT_THROW(reader.ReadBool("Bytes"), ERegistryException);
    EXPECT_THROW(reader.ReadString("Negative"), ERegistryException);
    EXPECT_THROW(reader.ReadBinaryData("Flag"), ERegistryException);
    EXPECT_THROW(reader.ReadString("Missing"), ERegistryException);
    EXPECT_FALSE(reader.ValueExists("Missing"));
}

TEST_F(RegistryTest, AnyNonZeroNumberReadsAsTrue) {
    TRegistry reg = OpenTestKey();
    // 0x10000 has only zeros in its low 16 bits, so a check of the low byte or word alone would
    // read it as false.
    for (int number : {1, 2, -1, 0x10000}) {
        reg.WriteInteger("Flag", number);
        EXPECT_TRUE(reg.ReadBool("Flag")) << number;
    }
    reg.WriteInteger("Flag", 0);
    EXPECT_FALSE(reg.ReadBool("Flag"));
}

TEST_F(RegistryTest, NamesMatchWithoutCaseAndKeepTheirStoredCase) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey + "\\Accounts\\Nicovideo", true));
    reg.WriteString("UserName", "first");
    // Differs from the name above only in case, so it replaces that value. The first spelling,
    // UserName, stays in the file, as the last check of this test confirms.
    reg.WriteString("USERNAME", "second");
    ASSERT_TRUE(reg.OpenKey(kKey + "\\Accounts\\mixi", true));

    TRegistry reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly("\\SOFTWARE\\heron devices\\ORBITCLIP3\\test\\accounts\\NICOVIDEO"));
    EXPECT_TRUE(reader.ValueExists("username"));
    EXPECT_EQ(reader.ReadString("userName"), "second");

    ASSERT_TRUE(reader.OpenKeyReadOnly(kKey + "\\ACCOUNTS"));
    // The order ignores case too: by plain byte values the capital N would come before the small
    // m.
    EXPECT_EQ(reader.GetKeyNames(), (std::vector<AnsiString>{"mixi", "Nicovideo"}));
    EXPECT_NE(FreshRegistry::FileText().find("\"UserName\"="), std::string::npos);
}

TEST_F(RegistryTest, RelativePathsStartAtTheOpenKey) {
    TRegistry reg = OpenTestKey();
    // Without a leading backslash the path continues from the open key. With one, as in kKey, it
    // starts at the root.
    ASSERT_TRUE(reg.OpenKey("Main\\Window", true));
    reg.WriteInteger("Left", 10);

    TRegistry reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly(kKey + "\\Main\\Window"));
    EXPECT_EQ(reader.ReadInteger("Left"), 10);
}

TEST_F(RegistryTest, WritesNeedAKeyOpenForWriting) {
    TRegistry reg = OpenTestKey();
    reg.WriteString("Kept", "yes");

    TRegistry readOnly;
    ASSERT_TRUE(readOnly.OpenKeyReadOnly(kKey));
    EXPECT_THROW(readOnly.WriteString("Kept", "no"), ERegistryException);

    // A failed open leaves no key open, so nothing lands in the key opened before.
    EXPECT_FALSE(reg.OpenKey(kKey + "\\Missing", false));
    // With no key open, lookups answer as if the key were empty, while writes raise.
    EXPECT_FALSE(reg.ValueExists("Kept"));
    EXPECT_THROW(reg.WriteString("Stray", "x"), ERegistryException);
    EXPECT_TRUE(reg.GetKeyNames().empty());

    TRegistry never;
    EXPECT_THROW(never.WriteInteger("Stray", 1), ERegistryException);

    ASSERT_TRUE(readOnly.OpenKeyReadOnly(kKey));
    EXPECT_EQ(readOnly.ReadString("Kept"), "yes");
    EXPECT_FALSE(readOnly.ValueExists("Stray"));
}

// Texts a user may type, and names a file may hold, that the file's own syntax uses.
TEST_F(RegistryTest, AnyTextStaysInsideItsValue) {
    // The position in this list is part of the test: text i is stored as "v" plus i, and the check
    // of the file at the end looks for v12, so new texts belong at the end. The text with a zero
    // byte states its length, 3 + 1 + 6 = 10, because a string built from the bare literal would
    // stop after "nul".
    const std::vector<std::string> texts = {
        "",
        "two\nlines",
        "crlf\r\nline",
        "[Software\\Injected]",
        "\"name\"=\"value\"",
        "a=b=c",
        "  leading and trailing blanks  ",
        "; not a comment",
        "back\\slash\\",
        "quote\"inside",
        std::string("nul\0inside", 10),
        "tab\tbell\a del\x7f",
        "日本語のフォルダ\\動画",
        "\xff\xfe invalid UTF-8",
        "%41 not an escape",
    };
    TRegistry reg = OpenTestKey();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        reg.WriteString(AnsiString("v" + std::to_string(i)), AnsiString(texts[i]));
        // Each text serves as part of a name as well, since names and values both stand between
        // quotes in the file. The suffix gives the empty text a name that is not empty.
        reg.WriteString(AnsiString(texts[i] + "#name"), AnsiString("named"));
    }
    // Key names use percent escapes, and %zz is not a valid one. If the percent sign were written
    // as it is, the line would count as damaged on the next read and the key would be lost. An
    // unescaped bracket or newline would end the key line early.
    ASSERT_TRUE(reg.OpenKey(kKey + "\\" + "odd]\n[key %zz", true));
    reg.WriteInteger("Inside", 7);

    TRegistry reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly(kKey));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(reader.ReadString(AnsiString("v" + std::to_string(i))), texts[i]) << i;
        EXPECT_EQ(reader.ReadString(AnsiString(texts[i] + "#name")), "named") << i;
    }
    EXPECT_EQ(reader.GetKeyNames(), (std::vector<AnsiString>{"odd]\n[key %zz"}));
    ASSERT_TRUE(reader.OpenKeyReadOnly(kKey + "\\odd]\n[key %zz"));
    EXPECT_EQ(reader.ReadInteger("Inside"), 7);

    const std::string file = FreshRegistry::FileText();
    // In the file the single backslash of the text is doubled, while the Japanese characters stand
    // as they are.
    EXPECT_NE(file.find("\"v12\"=\"日本語のフォルダ\\\\動画\"\n"), std::string::npos) << "the file stays readable";
}

TEST(RegistryTextTest, HandEditedFilesAreReadLineByLine) {
    const ParsedRegistry parsed = ParseRegistryText(
        "; comment\r\n"
        "\r\n"
        "[Software\\App]\r\n"
        "\"Number\"=dword:FFFFFFFF\r\n"
        "\"Empty\"=hex:\r\n"
        "\"Text\"=\"x\\x41\"\r\n"
        "[Software\\App\\Sub%25Key]\n");
    EXPECT_FALSE(parsed.firstDamagedLine);
    // Names are matched without case here as well: Software\App is found as software and APP, and
    // Number as number. In the text, \x41 is the escape for A, %25 in a key name is the percent
    // sign, and hex: with nothing after it is an empty list of bytes, not damage.
    const Key* app = FindKey(parsed.root, {"software", "APP"});
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->values.at("number"), Value(std::uint32_t{0xFFFFFFFF}));
    EXPECT_EQ(app->values.at("Empty"), Value(std::vector<std::uint8_t>{}));
    EXPECT_EQ(app->values.at("Text"), Value(std::string("xA")));
    EXPECT_TRUE(app->subkeys.contains("Sub%Key"));
}

TEST(RegistryTextTest, DamagedLinesAreSkippedAndReported) {
    // Between them these lines mark the limits of the syntax: dword takes one to eight hex digits,
    // so dword:1 is read and nine digits are refused; bytes are pairs of digits joined by commas,
    // with no comma at the end; text needs its closing quote and nothing after it; and no blanks
    // may surround the equals sign.
    for (const char* damaged : {
             "\"a\"=dword:",
             "\"a\"=dword:123456789",
             "\"a\"=dword:12g4",
             "\"a\"=\"unterminated",
             "\"a\"=\"text\"junk",
             "\"a\"=\"bad \\q escape\"",
             "\"a\"=\"short \\x4\"",
             "\"a\"=hex:0",
             "\"a\"=hex:00,",
             "\"a\"=hex:00;01",
             "\"a\"=sz:text",
             "\"a\" = \"spaced\"",
             "a=plain",
             "[bad%zzname]",
         }) {
        const ParsedRegistry parsed =
            ParseRegistryText(std::string("[K]\n\"before\"=dword:1\n") + damaged + "\n\"after\"=dword:2\n");
        // Lines count from 1: the key line is 1, "before" is 2 and the damaged one is 3.
        EXPECT_EQ(parsed.firstDamagedLine, 3) << damaged;
        const Key* key = FindKey(parsed.root, {"K"});
        ASSERT_NE(key, nullptr);
        // For the damaged key line this also shows that K stays the current key, since "after"
        // follows with no new key line and still lands in K.
        EXPECT_TRUE(key->values.contains("before") && key->values.contains("after")) << damaged;
    }
    EXPECT_EQ(ParseRegistryText("\"outside\"=dword:1\n").firstDamagedLine, 1) << "a value needs a key";
}

TEST(RegistryTextTest, ATreeOfAnyDepthIsWrittenAndFreedButKeyLinesBeyond512NamesAreDamaged) {
    // Joins the names with backslashes, so depth 3 gives a\a\a. Depth must be at least 1, as the
    // first name is there from the start.
    const auto deepPath = [](std::size_t depth) {
        std::string line = "a";
        for (std::size_t i = 1; i < depth; ++i) line += "\\a";
        return line;
    };
    {
        Key root;
        // One chain of 200000 nested keys. It is formatted below and freed at the end of this
        // block, and either could exhaust the stack if it took one nested call per level.
        CreateKey(root, KeyPath(200000, "a"));
        // The text of an empty tree is the part that comes before any key, so cutting off that
        // length leaves the key lines. Just one is expected: parents that hold no values get no
        // line of their own.
        EXPECT_EQ(FormatRegistryText(root).substr(FormatRegistryText(Key()).size()), "[" + deepPath(200000) + "]\n");
    }
    for (const std::size_t depth : {512u, 513u, 200000u}) {
        // K is named again after the deep line because at depth 512 that line is accepted and
        // becomes the current key, which would then receive "after".
        const ParsedRegistry parsed =
            ParseRegistryText("[K]\n\"before\"=dword:1\n[" + deepPath(depth) + "]\n[K]\n\"after\"=dword:2\n");
        EXPECT_EQ(parsed.firstDamagedLine, depth > 512 ? std::optional<int>(3) : std::nullopt) << depth;
        EXPECT_EQ(FindKey(parsed.root, KeyPath(depth, "a")) != nullptr, depth <= 512) << depth;
        const Key* key = FindKey(parsed.root, {"K"});
        ASSERT_NE(key, nullptr);
        EXPECT_TRUE(key->values.contains("before") && key->values.contains("after")) << depth;
    }
}

TEST_F(RegistryTest, ASettingsFileWithAKeyLineTooDeepReadsAndKeepsTheLineInTheDamagedCopy) {
    std::string deep = "[a";
    for (int i = 1; i < 200000; ++i) deep += "\\a";
    const std::string text = "[K]\n\"Good\"=dword:00000001\n" + deep + "]\n";
    WriteFile(FreshRegistry::File(), text);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\K", true));
    EXPECT_EQ(reg.ReadInteger("Good"), 1);
    // This write replaces the file with what was understood of it, which leaves out the deep line.
    // The full old text must therefore be in the .damaged copy by the time it returns.
    reg.WriteInteger("New", 2);
    EXPECT_EQ(ReadTextFile(FreshRegistry::File() + ".damaged"), text);
    EXPECT_EQ(FreshRegistry::FileText().find("[a\\a"), std::string::npos);
    EXPECT_EQ(reg.ReadInteger("New"), 2);
}

TEST_F(RegistryTest, TheFileIsPrivate) {
    OpenTestKey().WriteString("Password", "secret");
    // The modes below are those of registry.txt itself, which may not be in place yet when the
    // write returns.
    ProcessStore().WaitUntilOnDisk();
    struct stat st {};
    ASSERT_EQ(stat(FreshRegistry::File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(FreshRegistry::Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(FreshRegistry::Folder(), std::string(std::getenv("XDG_CONFIG_HOME")) + "/HERON Devices/orbitClip3");
}

// A save cut short by a full disk (here: the file-size limit) leaves the previous file whole.
TEST_F(RegistryTest, AnInterruptedSaveLeavesThePreviousFileWhole) {
    TRegistry reg = OpenTestKey();
    reg.WriteString("Before", "kept");
    const std::string before = FreshRegistry::FileText();

    // The limit allows 10 bytes more than the old file has, while the new value alone adds 4096,
    // so the save can start but not finish.
    EXPECT_TRUE(ThrowsUnderFileSizeLimit(before.size() + 10, [&] { reg.WriteString("Large", std::string(4096, 'x')); }))
        << "the failed write is reported";

    EXPECT_EQ(ReadTextFile(FreshRegistry::File()), before);
    // Neither a temporary nor a pending file may stay behind, as a later reader could meet the
    // unfinished text.
    for (const auto& entry : fs::directory_iterator(FreshRegistry::Folder())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "registry.txt" || name == "registry.txt.lock") << "left behind: " << name;
    }
}

TEST_F(RegistryTest, AStoreThatCannotBeWrittenKeepsWhatWasWritten) {
    OpenTestKey().WriteString("First", "stored");
    TRegistry reg = OpenTestKey();
    // Everything has to be in place before the folder is moved, or the flush of the first write
    // would run into the blocked path.
    ProcessStore().WaitUntilOnDisk();

    const std::string aside = FreshRegistry::Folder() + ".aside";
    // With a regular file standing under the folder's name, nothing below that path can be opened
    // or created, whatever rights the test runs with.
    fs::rename(FreshRegistry::Folder(), aside);
    WriteFile(FreshRegistry::Folder(), "a regular file blocks the folder");
    try {
        reg.WriteString("Second", "lost");
        ADD_FAILURE() << "the write is reported";
    } catch (const ERegistryException& error) {
        EXPECT_NE(error.Message.find("'Second'"), std::string::npos) << error.Message;
        EXPECT_NE(error.Message.find(FreshRegistry::File()), std::string::npos) << error.Message;
    }
    TRegistry other;
    // Creating a key reports the same failure by its result, where writing a value raises.
    EXPECT_FALSE(other.OpenKey(kKey + "\\New", true));
    fs::remove(FreshRegistry::Folder());
    fs::rename(aside, FreshRegistry::Folder());

    // Once the folder is back, the same handle reads the stored state. The refused value must not
    // linger in memory and turn up here as if it had been saved.
    EXPECT_EQ(reg.ReadString("First"), "stored");
    EXPECT_FALSE(reg.ValueExists("Second"));
}

// Blocking the lock file with a folder makes every change fail while the file stays readable.
TEST_F(RegistryTest, AStoreThatCannotBeChangedStillReads) {
    OpenTestKey().WriteString("Stored", "yes");
    ProcessStore().WaitUntilOnDisk();
    // The first write left a lock file, and a folder cannot be created while a file has its name.
    fs::remove(FreshRegistry::File() + ".lock");
    fs::create_directory(FreshRegistry::File() + ".lock");

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true)) << "an existing key needs no change";
    EXPECT_EQ(reg.ReadString("Stored"), "yes");
    EXPECT_THROW(reg.WriteString("Stored", "no"), ERegistryException);
    EXPECT_FALSE(reg.OpenKey(kKey + "\\New", true));
}

TEST_F(RegistryTest, EachDamagedFileIsKeptWithItsUnreadableLinesUnderANameOfItsOwn) {
    const std::string damaged = "[K]\n\"Good\"=dword:00000001\nthis line is damaged\n";
    WriteFile(FreshRegistry::File(), damaged);

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\K", true));
    EXPECT_EQ(reg.ReadInteger("Good"), 1);
    reg.WriteInteger("New", 2);

    EXPECT_EQ(ReadTextFile(FreshRegistry::File() + ".damaged"), damaged);
    EXPECT_EQ(FreshRegistry::FileText().find("damaged\n"), std::string::npos);
    EXPECT_EQ(reg.ReadInteger("Good"), 1);
    EXPECT_EQ(reg.ReadInteger("New"), 2);

    // Damaged again: the first copy stays as it was, the second gets the next name.
    const std::string again = FreshRegistry::FileText() + "another damaged line\n";
    WriteFile(FreshRegistry::File(), again);
    reg.WriteInteger("Newer", 3);
    WriteFile(FreshRegistry::File(), FreshRegistry::FileText() + "a third one\n");
    reg.WriteInteger("Newest", 4);
    EXPECT_EQ(ReadTextFile(FreshRegistry::File() + ".damaged"), damaged);
    // The plain .damaged name is taken, so the counter goes before that ending:
    // registry.txt(1).damaged, then registry.txt(2).damaged.
    EXPECT_EQ(ReadTextFile(FreshRegistry::Folder() + "/registry.txt(1).damaged"), again);
    EXPECT_NE(ReadTextFile(FreshRegistry::Folder() + "/registry.txt(2).damaged").find("a third one\n"),
              std::string::npos);
    EXPECT_EQ(reg.ReadInteger("Newest"), 4);
}

TEST_F(RegistryTest, ALockHeldTooLongFailsTheWriteClearlyAndLosesNothing) {
    EXPECT_EQ(platform::FileLockWait(), std::chrono::seconds(10));
    TRegistry reg = OpenTestKey();
    reg.WriteString("Stored", "before");
    ProcessStore().WaitUntilOnDisk();
    // Two changes run into the held lock below, the write and the opening of a new key. At 300 ms
    // each they take about 0.6 s together, instead of 20 s with the usual wait.
    platform::SetFileLockWaitForTesting(std::chrono::milliseconds(300));
    {
        const platform::ExclusiveFileLock holder(FreshRegistry::File() + ".lock");
        ASSERT_TRUE(holder.Held());
        try {
            reg.WriteString("Stored", "after");
            ADD_FAILURE() << "the write is reported";
        } catch (const ERegistryException& error) {
            EXPECT_NE(error.Message.find("stayed locked by another program"), std::string::npos) << error.Message;
        }
        EXPECT_FALSE(TRegistry().OpenKey(kKey + "\\New", true));
    }
    // The wait applies to the whole process, so the value checked at the start is put back for
    // whatever runs next.
    platform::SetFileLockWaitForTesting(std::chrono::seconds(10));
    EXPECT_EQ(reg.ReadString("Stored"), "before");
    reg.WriteString("Stored", "after");
    EXPECT_EQ(reg.ReadString("Stored"), "after");
}

// A writer killed between its write and its rename leaves its temporary file; the next writer
// removes those older than a minute, and nothing else.
TEST_F(RegistryTest, TheNextWriterRemovesTemporaryFilesLeftOverAMinuteAgo) {
    TRegistry reg = OpenTestKey();
    const std::string folder = FreshRegistry::Folder() + "/";
    // Sets the modification time back by the given age, so a file can look two minutes old without
    // any waiting.
    const auto makeFile = [&](const std::string& name, std::chrono::seconds age) {
        WriteTextFile(folder + name, "a whole store");
        fs::last_write_time(folder + name, fs::file_time_type::clock::now() - age);
    };
    // Only this one goes: it is 120 s old, over the limit of a minute, and its name is
    // registry.txt, a dot and six letters or digits. The next has such a name but is 5 s old. Of
    // the others, one ends in a longer word, one has a hyphen in its ending and one belongs to a
    // different file.
    makeFile("registry.txt.Ab3xZ9", std::chrono::seconds(120));
    makeFile("registry.txt.Qr7tY1", std::chrono::seconds(5));
    makeFile("registry.txt.damaged", std::chrono::seconds(120));
    makeFile("registry.txt.ab-xz9", std::chrono::seconds(120));
    makeFile("other.txt.Ab3xZ9", std::chrono::seconds(120));
    reg.WriteString("Value", "written");
    ProcessStore().WaitUntilOnDisk();

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // A directory lists its entries in no fixed order. Sorting goes by byte values, so the capital
    // Q comes before the small a.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"other.txt.Ab3xZ9", "registry.txt", "registry.txt.Qr7tY1",
                                               "registry.txt.ab-xz9", "registry.txt.damaged", "registry.txt.lock"}));
}

TEST_F(RegistryTest, AnUpdateStoresItsWritesTogetherOrNotAtAll) {
    {
        TRegistry reg;
        // Begins before the key is opened, because creating a missing key is a change as well and
        // would otherwise be stored at once.
        reg.BeginUpdate();
        ASSERT_TRUE(reg.OpenKey(kKey + "\\Batch", true));
        reg.WriteString("A", "1");
        reg.WriteInteger("B", 2);
        EXPECT_EQ(reg.ReadString("A"), "1") << "the update reads its own writes";
        EXPECT_EQ(reg.GetKeyNames().size(), 0u);
        EXPECT_FALSE(TRegistry().OpenKeyReadOnly(kKey + "\\Batch")) << "nothing stored yet";
        // Never committed, as when a save raises half-way.
    }
    // The handle has gone without a commit, and its key is gone with its values.
    EXPECT_FALSE(TRegistry().OpenKeyReadOnly(kKey + "\\Batch"));

    TRegistry reg;
    reg.BeginUpdate();
    ASSERT_TRUE(reg.OpenKey(kKey + "\\Batch", true));
    reg.WriteString("A", "1");
    reg.WriteInteger("B", 2);
    reg.CommitUpdate();
    TRegistry reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly(kKey + "\\Batch"));
    EXPECT_EQ(reader.ReadString("A"), "1");
    EXPECT_EQ(reader.ReadInteger("B"), 2);
}

TEST_F(RegistryTest, WritersInParallelLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kValues = 10;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            TRegistry reg;
            if (!reg.OpenKey(kKey, true)) return;
            // Every write changes the one shared file, so a writer working from an outdated copy
            // would drop the values of the others. The names never collide, as each thread has its
            // own hundred: thread 2 writes v200 to v209.
            for (int i = 0; i < kValues; ++i) reg.WriteInteger(AnsiString("v" + std::to_string(t * 100 + i)), i);
        });
    }
    for (auto& writer : writers) writer.join();

    TRegistry reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly(kKey));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kValues; ++i)
            EXPECT_EQ(reader.ReadInteger(AnsiString("v" + std::to_string(t * 100 + i))), i);
    }
}

// The process keeps the parsed file: reads parse it once, and a write of another store object (as
// of the Scheduler or another instance) is seen at the next read, however it lands.
TEST_F(RegistryTest, ReadsParseTheFileOnceAndSeeEveryChangeOfAnotherWriter) {
    // Has its own view of the file, so the process's store learns of these changes only by looking
    // at the file.
    RegistryStore otherProgram;
    const auto set = [&](const std::string& text) {
        otherProgram.Update([&](Key& root) {
            CreateKey(root, SplitKeyPath(kKey)).values.insert_or_assign("Value", Value(text));
            return true;
        });
        // The cases below change "registry.txt" itself.
        otherProgram.WaitUntilOnDisk();
    };
    set("a");
    const int parses = ProcessStore().Parses();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(reg.ValueExists("Value"));
        ASSERT_EQ(reg.ReadString("Value"), "a");
    }
    // The one parse is for the file that the other store has just written. The 2000 lookups after
    // it must all be answered from the tree already in memory.
    EXPECT_EQ(ProcessStore().Parses() - parses, 1);

    const auto modified = [] {
        struct stat status {};
        EXPECT_EQ(stat(FreshRegistry::File().c_str(), &status), 0);
        return status.st_mtim;
    };
    const auto setModified = [](timespec time) {
        const timespec times[2] = {time, time};
        ASSERT_EQ(utimensat(AT_FDCWD, FreshRegistry::File().c_str(), times, 0), 0);
    };
    const struct {
        const char* how;
        std::function<void(const std::string&)> change;
    } cases[] = {
        {"renamed into place within the same tick of the modification time, of the same size",
         [&](const std::string& text) {
             // The time is taken before the replacement and put back after it, and the text is one
             // letter either way. Size and modification time therefore match the file read before,
             // and a reader comparing only those two would keep the old value.
             const timespec before = modified();
             set(text);
             setModified(before);
         }},
        {"edited in place, of the same size",
         [&](const std::string& text) {
             const timespec before = modified();
             const std::string file = ReadTextFile(FreshRegistry::File());
             // The searched text "Value"=" is 9 characters long, quotes included, so this is the
             // position of the value's first letter. One letter is then exchanged for another,
             // which keeps the size.
             const std::size_t at = file.rfind("\"Value\"=\"") + 9;
             WriteFile(FreshRegistry::File(), file.substr(0, at) + text + file.substr(at + text.size()));
             // An edit in place keeps the inode and the size, so the time is what shows the
             // change. It is moved on by a whole second because two writes close together can get
             // the same time.
             setModified({before.tv_sec + 1, before.tv_nsec});
         }},
        {"removed", [&](const std::string&) { fs::remove(FreshRegistry::File()); }},
        {"written anew", [&](const std::string& text) { set(text); }},
    };
    std::string expected = "a";
    for (const auto& each : cases) {
        // Each case writes the letter after the last, from b to e, so a stale read cannot match by
        // chance. The removal takes its turn as d but writes nothing, and the last case goes on
        // with e.
        const std::string text(1, static_cast<char>(expected[0] + 1));
        each.change(text);
        const bool removed = !fs::exists(FreshRegistry::File());
        EXPECT_EQ(reg.ValueExists("Value"), !removed) << each.how;
        if (!removed) {
            EXPECT_EQ(reg.ReadString("Value"), text) << each.how;
        }
        expected = text;
    }
}

// Programs write back the values they read, most of them unchanged: those writes cost no lock, no
// open and no write of the file, until another writer replaced it.
TEST_F(RegistryTest, WritesOfValuesTheFileHoldsNeitherLockNorOpenIt) {
    TRegistry reg = OpenTestKey();
    reg.WriteString("Value", "a");
    reg.WriteInteger("Number", 1);
    ProcessStore().WaitUntilOnDisk();
    // Watching starts after the wait, so the opens and renames of the first writes are not
    // counted.
    FolderEvents events(FreshRegistry::Folder());
    for (int i = 0; i < 50; ++i) {
        // Creation is allowed here, yet the key exists already, so opening it has nothing to
        // store.
        TRegistry again = OpenTestKey();
        again.WriteString("Value", "a");
        again.WriteInteger("Number", 1);
    }
    EXPECT_EQ(events.Opens("registry.txt"), 0);
    EXPECT_EQ(events.Opens("registry.txt.pending"), 0);
    EXPECT_EQ(events.Opens("registry.txt.lock"), 0);
    EXPECT_EQ(events.RenamesOnto("registry.txt.pending"), 0);

    // Another program's file, renamed into place within the same tick and of the same size: only
    // its inode tells it from the file read, and the same write now changes it back.
    struct stat before {};
    ASSERT_EQ(stat(FreshRegistry::File().c_str(), &before), 0);
    RegistryStore otherProgram;
    otherProgram.Update([](Key& root) {
        CreateKey(root, SplitKeyPath(kKey)).values.insert_or_assign("Value", Value(std::string("b")));
        return true;
    });
    otherProgram.WaitUntilOnDisk();
    const timespec times[2] = {before.st_mtim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, FreshRegistry::File().c_str(), times, 0), 0);
    reg.WriteString("Value", "a");
    // One rename is the other program's update and the second is this write. Had the store still
    // trusted its old tree, "a" would have looked unchanged and the count would have stayed at 1.
    EXPECT_EQ(events.RenamesOnto("registry.txt.pending"), 2);
    TRegistry reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly(kKey));
    EXPECT_EQ(reader.ReadString("Value"), "a");
    EXPECT_TRUE(events.Whole());
}

// A writer that waited for the lock while another program replaced the file changes the new file,
// not the one it had read.
TEST_F(RegistryTest, AWriterThatWaitedForTheLockKeepsTheValuesWrittenMeanwhile) {
    OpenTestKey().WriteString("Mine", "old");
    ProcessStore().WaitUntilOnDisk();
    std::thread writer;
    {
        const platform::ExclusiveFileLock otherProgram(FreshRegistry::File() + ".lock");
        ASSERT_TRUE(otherProgram.Held());
        // Created after the lock was taken, so the holder's own opening of the lock file is not
        // counted and the one awaited below is the writer's.
        FolderEvents events(FreshRegistry::Folder());
        writer = std::thread([] {
            TRegistry reg;
            // Opening an existing key needs no change and so no lock. The writer gets as far as
            // WriteString and waits there, having read the file without "Theirs".
            if (reg.OpenKey(kKey, false)) reg.WriteString("Mine", "new");
        });
        // The writer opens the lock file once it has read the file it changes.
        ASSERT_TRUE(events.WaitForOpens("registry.txt.lock", 1, std::chrono::seconds(60)));
        // Done while the lock is held, as a cooperating program would do it. The added line has no
        // key line of its own, so it falls under the last key in the file, the test key.
        ASSERT_EQ(platform::ReplaceFileContent(FreshRegistry::File(),
                                               ReadTextFile(FreshRegistry::File()) + "\"Theirs\"=\"kept\"\n"),
                  0);
    }
    writer.join();
    TRegistry reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly(kKey));
    EXPECT_EQ(reader.ReadString("Mine"), "new");
    EXPECT_EQ(reader.ReadString("Theirs"), "kept");
}

}  // namespace
