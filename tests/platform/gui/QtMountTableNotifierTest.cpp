/*
 * Checks that QtMountTableNotifier reports a change only when the drives differ from those it last
 * saw. One test swaps a fake drive table and calls Wake by hand; the other makes a real mount and
 * waits for the notifier to wake by itself.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <QTest>
#include <filesystem>
#include <optional>

#include "platform/debug/DebugTrace.h"
#include "platform/gui/QtMountTableNotifier.h"
#include "tests/support/DriveTable.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

namespace {

DriveRow Stick(const std::string& mountPoint) {
    DriveRow row;
    row.bus = "usb";
    row.mountPoint = mountPoint;
    return row;
}

TEST(QtMountTableNotifierTest, TellsEachChangeOfTheDrivesOnce) {
    ScratchFolder scratch;
    // Optional, so that the old table can be taken down before the next one is built in the same
    // folder.
    std::optional<DriveTableScope> table;
    table.emplace(scratch.path(), std::vector<DriveRow>{Stick("a")});
    int changes = 0;
    platform::QtMountTableNotifier notifier([&] { ++changes; });

    struct Step {
        std::vector<DriveRow> rows;
        int changes;
    };
    // The counts are running totals: adding b gives 1, the same rows again leave 1, losing a gives
    // 2 and losing b gives 3.
    const Step steps[] = {
        {{Stick("a")}, 0}, {{Stick("a"), Stick("b")}, 1}, {{Stick("a"), Stick("b")}, 1}, {{Stick("b")}, 2}, {{}, 3},
        {{}, 3},
    };
    for (const Step& step : steps) {
        table.reset();
        std::filesystem::remove_all(scratch / "sys");
        table.emplace(scratch.path(), step.rows);
        notifier.Wake();
        EXPECT_EQ(changes, step.changes) << step.rows.size();
    }
}

// In a mount namespace of the test's own, where the test may mount: the mount leaves the machine
// alone and goes with the test program.
TEST(QtMountTableNotifierTest, AMountOfNoDriveWakesItAndChangesNothing) {
    // MS_PRIVATE with MS_REC keeps later mounts from spreading to the namespace the test came
    // from.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "the test may not mount here";
    }
    ScratchFolder scratch;
    // A wake without a change calls nothing back, so its line in the trace is what the test waits
    // for.
    ScopedEnv trace(platform::kTraceFileVariable, scratch / "trace");
    std::filesystem::create_directories(scratch / "mnt");
    int changes = 0;
    platform::QtMountTableNotifier notifier([&] { ++changes; });
    ASSERT_EQ(mount("tmpfs", (scratch / "mnt").c_str(), "tmpfs", 0, "size=64k"), 0);
    const bool woken = QTest::qWaitFor(
        [&] { return ReadTextFile(scratch / "trace").find("the mount table changed") != std::string::npos; }, 30000);
    // Unmounted before the checks and before the scratch folder goes, since a mount point in use
    // cannot be removed.
    umount((scratch / "mnt").c_str());
    EXPECT_TRUE(woken);
    EXPECT_EQ(changes, 0);
}

}  // namespace
