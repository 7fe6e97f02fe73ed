#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFlusher.h"
#include "platform/registry/RegistrySeal.h"
#include "platform/registry/RegistryStore.h"
#include "platform/registry/RegistryText.h"
#include "tests/support/BackgroundProgram.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FileFlushLog.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;
using namespace platform::registry;

namespace {

const AnsiString kKey = "\\Software\\HERON Devices\\orbitClip3\\Test";

void WriteString(const AnsiString& name, const AnsiString& value) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString(name, value);
}

AnsiString ReadString(const AnsiString& name) {
    TRegistry reg;
    return reg.OpenKeyReadOnly(kKey) && reg.ValueExists(name) ? reg.ReadString(name) : AnsiString("missing");
}

// The value as another program finds it: a process of its own that reads the store.
std::string InAnotherProcess(const AnsiString& name) {
    const ProgramResult run = RunProgram({CHILD_PROBE, "setting", kKey, name});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return run.output.substr(0, run.output.find('\n'));
}

void UpdateAs(RegistryStore& program, const char* name, const char* value) {
    program.Update([=](Key& root) {
        CreateKey(root, SplitKeyPath(kKey)).values.insert_or_assign(name, Value(std::string(value)));
        return true;
    });
}

std::string Pending() { return PendingFile(FreshRegistry::File()); }

class RegistryFlushTest : public ::testing::Test {
protected:
    RegistryFlushTest() {
        WriteString("Value", "old");
        before = FreshRegistry::FileText();
    }

    FreshRegistry fresh;
    std::string before;
};

// The writer never waits for the disk, yet every program sees the write as it returns; the file
// "registry.txt" is replaced only by a file already flushed, and the rename is flushed after it
// (through the folder), so a power cut finds the old settings or the new ones, whole.
TEST_F(RegistryFlushTest, AWriteIsSeenEverywhereAtOnceAndReplacesTheFileOnlyOnceFlushed) {
    const FileFlushLog log;
    {
        FileFlushLog::Gate slowDisk(Pending());
        WriteString("Value", "new");
        ASSERT_TRUE(slowDisk.WaitUntilHolding()) << "no flush of the pending file";
        EXPECT_EQ(InAnotherProcess("Value"), "new");
        EXPECT_EQ(ReadString("Value"), "new");
        EXPECT_EQ(ReadTextFile(FreshRegistry::File()), before) << "replaced before its flush";
    }
    ProcessStore().WaitUntilOnDisk();
    {
        FileFlushLog::Gate slowDisk(FreshRegistry::Folder());
        WriteString("Value", "newer");
        ASSERT_TRUE(slowDisk.WaitUntilHolding());
        EXPECT_NE(ReadTextFile(FreshRegistry::File()).find("\"Value\"=\"newer\""), std::string::npos)
            << "the folder is flushed before the rename it is flushed for";
    }
    const std::string file = FreshRegistry::FileText();
    EXPECT_NE(file.find("\"Value\"=\"newer\""), std::string::npos);
    EXPECT_TRUE(IsSealedRegistryText(file));
    EXPECT_FALSE(fs::exists(Pending()));
    const auto flushes = FileFlushLog::FlushesUnder(FreshRegistry::Folder());
    for (const auto& flush : flushes) EXPECT_NE(flush.thread, std::this_thread::get_id()) << flush.file;
    ASSERT_EQ(flushes.size(), 4u);
    for (const std::size_t file : {0u, 2u}) EXPECT_EQ(flushes[file].file, Pending()) << file;
    for (const std::size_t folder : {1u, 3u}) EXPECT_EQ(flushes[folder].file, FreshRegistry::Folder()) << folder;
}

// A newer file took the pending file's place while the older one was being flushed: the older
// one's flush puts nothing in place, the newer one's flush does.
TEST_F(RegistryFlushTest, AFileReplacedWhileItWasFlushedLeavesThePlaceToTheNewerOnesFlush) {
    FileFlushLog::Gate slowDisk(Pending());
    WriteString("Ours", "1");
    ASSERT_TRUE(slowDisk.WaitUntilHolding(1));
    const ino_t ours = slowDisk.Held().at(0);
    RegistryStore otherProgram;
    UpdateAs(otherProgram, "Theirs", "2");
    ASSERT_TRUE(slowDisk.WaitUntilHolding(2));

    slowDisk.Let(ours);
    ProcessStore().WaitUntilOnDisk();
    EXPECT_EQ(ReadTextFile(FreshRegistry::File()), before) << "the newer file went in place unflushed";
    EXPECT_EQ(InAnotherProcess("Ours"), "1");
    EXPECT_EQ(InAnotherProcess("Theirs"), "2");

    slowDisk.Open();
    otherProgram.WaitUntilOnDisk();
    const std::string file = ReadTextFile(FreshRegistry::File());
    EXPECT_NE(file.find("\"Ours\"=\"1\""), std::string::npos) << file;
    EXPECT_NE(file.find("\"Theirs\"=\"2\""), std::string::npos) << file;
    EXPECT_FALSE(fs::exists(Pending()));
}

// The end of a store (and so of the program) waits until its newest file is in place, also one
// handed over while an older one was still being flushed.
TEST_F(RegistryFlushTest, TheStoresEndPutsItsNewestFileInPlace) {
    FileFlushLog::Gate slowDisk(Pending());
    auto otherProgram = std::make_unique<RegistryStore>();
    UpdateAs(*otherProgram, "Value", "first");
    ASSERT_TRUE(slowDisk.WaitUntilHolding());
    UpdateAs(*otherProgram, "Value", "last");
    std::thread ending([&] { otherProgram.reset(); });
    slowDisk.Open();
    ending.join();
    EXPECT_NE(ReadTextFile(FreshRegistry::File()).find("\"Value\"=\"last\""), std::string::npos);
    EXPECT_FALSE(fs::exists(Pending()));
}

// A program killed in its flush leaves a whole pending file. While its writer runs, other programs
// read it and leave it to the writer's flush; once the writer has been killed, the next program that
// reads the store puts it in place, and "registry.txt" is the file read again, with whatever the
// user edits in it.
TEST_F(RegistryFlushTest, APendingFileIsLeftToItsRunningWriterAndPutInPlaceByTheNextProgramOnceItWasKilled) {
    BackgroundProgram writer({CHILD_PROBE, "hold-setting-flush", kKey, "Value", "new"});
    ASSERT_TRUE(writer.WaitForOutput(
        [](const std::string& output) { return output.find("flushing") != std::string::npos; }, 40000))
        << writer.Output();
    EXPECT_EQ(InAnotherProcess("Value"), "new");
    EXPECT_EQ(ReadString("Value"), "new");
    EXPECT_TRUE(fs::exists(Pending())) << "another program took up a running writer's file";
    EXPECT_EQ(FreshRegistry::FileText(), before) << "another program took up a running writer's file";

    writer.Signal(SIGKILL);
    ASSERT_TRUE(writer.Wait(-1));
    EXPECT_EQ(InAnotherProcess("Value"), "new");
    EXPECT_FALSE(fs::exists(Pending()));
    const std::string file = ReadTextFile(FreshRegistry::File());
    EXPECT_NE(file.find("\"Value\"=\"new\""), std::string::npos) << file;

    const std::size_t value = file.find("\"new\"");
    ASSERT_NE(value, std::string::npos);
    WriteTextFile(FreshRegistry::File(), std::string(file).replace(value, 5, "\"edited by hand\""));
    EXPECT_EQ(InAnotherProcess("Value"), "edited by hand");
    EXPECT_EQ(ReadString("Value"), "edited by hand");
}

// A power cut can leave the pending file as it was before its bytes reached the disk. Readers pass
// it over for "registry.txt", and the next write replaces it.
TEST_F(RegistryFlushTest, APendingFileThatAPowerCutTookApartIsPassedOverAndReplaced) {
    Key lost;
    CreateKey(lost, SplitKeyPath(kKey)).values.insert_or_assign("Value", Value(std::string("lost")));
    const std::string whole = SealRegistryText(FormatRegistryText(lost));
    std::string holed = whole;
    holed.replace(holed.size() / 3, 8, 8, '\0');
    const struct {
        const char* how;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"zeros of its size", std::string(whole.size(), '\0')},
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"cut short before its check line", FormatRegistryText(lost)},
        {"zeros in its middle", holed},
    };
    for (const auto& each : cases) {
        WriteTextFile(Pending(), each.text);
        EXPECT_EQ(ReadString("Value"), "old") << each.how;
        EXPECT_EQ(InAnotherProcess("Value"), "old") << each.how;

        WriteString(each.how, "next");
        EXPECT_EQ(InAnotherProcess(each.how), "next");
        EXPECT_EQ(InAnotherProcess("Value"), "old") << each.how;
        const std::string file = FreshRegistry::FileText();
        EXPECT_NE(file.find("\"Value\"=\"old\""), std::string::npos) << each.how;
        EXPECT_FALSE(fs::exists(Pending())) << each.how;
    }
}

}  // namespace
