#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryBatch.h"
#include "platform/registry/RegistryStore.h"
#include "platform/vcl/Exception.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FolderEvents.h"
#include "tests/support/FreshRegistry.h"

using namespace platform::registry;

namespace {

const AnsiString kKey = "\\Software\\HERON Devices\\orbitClip3\\Test";

// What another program (the Scheduler, Setup) finds in the store.
std::optional<AnsiString> StoredString(const AnsiString& key, const AnsiString& name) {
    RegistryStore otherProgram;
    const auto root = otherProgram.Load();
    const Key* found = FindKey(*root, SplitKeyPath(key));
    if (!found) return std::nullopt;
    const auto value = found->values.find(name);
    if (value == found->values.end()) return std::nullopt;
    return AnsiString(std::get<std::string>(value->second));
}

void WriteString(const AnsiString& key, const AnsiString& name, const AnsiString& value) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString(name, value);
}

class RegistryBatchTest : public ::testing::Test {
protected:
    RegistryBatchTest() {
        WriteString(kKey, "Before", "stored");
        ProcessStore().WaitUntilOnDisk();
    }

    FreshRegistry fresh;
};

TEST_F(RegistryBatchTest, TheWritesOfItsThreadAreStoredInOneReplacementAtItsEnd) {
    FolderEvents events(FreshRegistry::Folder());
    {
        const RegistryBatch together;
        for (int i = 0; i < 20; ++i) WriteString(kKey + "\\Key" + std::to_string(i), "Value", "written");
        TRegistry update;
        update.BeginUpdate();
        ASSERT_TRUE(update.OpenKey(kKey, true));
        update.WriteString("Updated", "too");
        update.CommitUpdate();
        {
            const RegistryBatch joined;
            WriteString(kKey, "Inner", "joined");
        }
        EXPECT_EQ(events.RenamesOnto("registry.txt.pending"), 0) << "a batch inside joins the open one";

        TRegistry reader;
        ASSERT_TRUE(reader.OpenKeyReadOnly(kKey + "\\Key19"));
        EXPECT_EQ(reader.ReadString("Value"), "written") << "the thread reads its own writes";
        std::thread([] {
            EXPECT_FALSE(TRegistry().OpenKeyReadOnly(kKey + "\\Key0")) << "other threads see nothing yet";
            WriteString(kKey, "OtherThread", "at once");
        }).join();
        EXPECT_EQ(StoredString(kKey, "OtherThread"), "at once") << "another thread's write is stored as it returns";
        EXPECT_EQ(StoredString(kKey + "\\Key0", "Value"), std::nullopt);
    }
    EXPECT_EQ(events.RenamesOnto("registry.txt.pending"), 2);
    EXPECT_TRUE(events.Whole());
    for (int i = 0; i < 20; ++i) EXPECT_EQ(StoredString(kKey + "\\Key" + std::to_string(i), "Value"), "written") << i;
    EXPECT_EQ(StoredString(kKey, "Updated"), "too");
    EXPECT_EQ(StoredString(kKey, "Inner"), "joined");
    EXPECT_EQ(StoredString(kKey, "OtherThread"), "at once");
    EXPECT_EQ(StoredString(kKey, "Before"), "stored");
}

// Another program writes between the batch's writes and its end: the batch's end merges with its
// file, and the batch's own value of a name both wrote comes last.
TEST_F(RegistryBatchTest, ItsEndKeepsWhatAnotherProgramWroteMeanwhile) {
    RegistryStore otherProgram;
    const auto otherWrites = [&](const char* name, const char* value) {
        otherProgram.Update([=](Key& root) {
            CreateKey(root, SplitKeyPath(kKey)).values.insert_or_assign(name, Value(std::string(value)));
            return true;
        });
    };
    {
        const RegistryBatch together;
        WriteString(kKey, "Both", "ours");
        otherWrites("Both", "theirs");
        otherWrites("Theirs", "kept");
        TRegistry reader;
        ASSERT_TRUE(reader.OpenKeyReadOnly(kKey));
        EXPECT_EQ(reader.ReadString("Theirs"), "kept") << "the thread's reads see the other's write";
        EXPECT_EQ(reader.ReadString("Both"), "ours");
    }
    EXPECT_EQ(StoredString(kKey, "Both"), "ours");
    EXPECT_EQ(StoredString(kKey, "Theirs"), "kept");
}

// Blocking the lock file with a folder makes every change fail.
TEST_F(RegistryBatchTest, ACommitThatCannotStoreRaisesAndLeavesTheFileAsItWas) {
    const std::string lock = FreshRegistry::File() + ".lock";
    std::filesystem::remove(lock);
    std::filesystem::create_directory(lock);
    {
        RegistryBatch together;
        WriteString(kKey, "Lost", "value");
        EXPECT_THROW(together.Commit(), ERegistryException);
        TRegistry reader;
        ASSERT_TRUE(reader.OpenKeyReadOnly(kKey));
        EXPECT_FALSE(reader.ValueExists("Lost")) << "a failed commit drops its writes";
        std::filesystem::remove(lock);
        WriteString(kKey, "Later", "value");
        // The end stores what came after the failed commit.
    }
    EXPECT_EQ(StoredString(kKey, "Lost"), std::nullopt);
    EXPECT_EQ(StoredString(kKey, "Later"), "value");
    EXPECT_EQ(StoredString(kKey, "Before"), "stored");
}

// A write that returned is stored: a process killed right after it (SIGKILL: nothing of its own
// runs any more, whether its flusher got to the write or not) leaves it in the store. Inside a batch that is so once the
// batch's commit or end has returned, and not before.
TEST_F(RegistryBatchTest, AWriteThatReturnedSurvivesAKillRightAfter) {
    const struct {
        const char* how;
        bool kept;
    } cases[] = {{"alone", true}, {"open", true}, {"committed", true}, {"batched", false}};
    for (const auto& each : cases) {
        std::filesystem::remove(FreshRegistry::File());
        std::filesystem::remove(PendingFile(FreshRegistry::File()));
        const ProgramResult run = RunProgram({CHILD_PROBE, "write-setting", kKey, "Value", "written", each.how});
        EXPECT_EQ(run.exitCode, 128 + SIGKILL) << each.how << run.output;
        EXPECT_EQ(StoredString(kKey, "Value").has_value(), each.kept) << each.how;
    }
}

}  // namespace
