#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/BackgroundProgram.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SqliteTestConnection.h"
#include "tests/support/TextLines.h"

namespace {

constexpr int kVideos = 1000;

// The last "listed N" the program wrote whole; 0 before the first.
int LastListed(const std::string& output) {
    const std::vector<std::string> listed = LinesStartingWith(output.substr(0, output.rfind('\n') + 1), "listed ");
    return listed.empty() ? 0 : std::stoi(listed.back());
}

// A favourite search killed by SIGKILL while it still finds videos (one every 2 ms, the list
// committed and reloaded every 500 ms): the queue in Schedules.db is intact and holds every video
// the list showed, as the first of the found ones in their order, without a gap. What a kill may
// lose is only the batch not yet committed.
TEST(FavouriteSearchKillTest, AKillMidSearchKeepsAnIntactQueueWithEveryVideoTheListShowed) {
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "runtime");
    std::filesystem::permissions(scratch / "runtime", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(scratch / "tmp");
    const ScopedEnv qtPlatform{"QT_QPA_PLATFORM", "offscreen"};
    const ScopedEnv configHome{"XDG_CONFIG_HOME", scratch / "config"};
    const ScopedEnv dataHome{"XDG_DATA_HOME", scratch / "data"};
    const ScopedEnv runtime{"XDG_RUNTIME_DIR", scratch / "runtime"};
    const ScopedEnv temp{"TMPDIR", scratch / "tmp"};

    BackgroundProgram program({FAVOURITE_SEARCH_CHILD, std::to_string(kVideos), "2"});
    ASSERT_TRUE(program.Started());
    // Killed once the list has shown videos, while the search still finds more.
    ASSERT_TRUE(program.WaitForOutput([](const std::string& output) { return LastListed(output) > 0; }, 60000))
        << program.Output();
    program.Signal(SIGKILL);
    ASSERT_TRUE(program.Wait(10000));
    ASSERT_TRUE(program.WaitForOutputEnd(10000));
    const std::string output = program.Output();
    ASSERT_EQ(output.find("ended"), std::string::npos) << "the search ended before the kill: " << output;
    const int listed = LastListed(output);
    ASSERT_GT(listed, 0) << output;

    const std::string database = scratch / "data/HERON Devices/orbitClip3/Schedules.db";
    EXPECT_EQ(SqliteCli(database, "PRAGMA integrity_check"), "ok");
    const std::vector<std::string> urls =
        LinesStartingWith(SqliteCli(database, "SELECT url FROM download_queue ORDER BY id"), "");
    EXPECT_GE(static_cast<int>(urls.size()), listed) << "a video the list showed is gone";
    EXPECT_LT(static_cast<int>(urls.size()), kVideos);
    for (std::size_t i = 0; i < urls.size(); ++i) {
        ASSERT_EQ(urls[i], "http://www.youtube.com/watch?v=kill" + std::to_string(i + 1)) << "row " << i + 1;
    }
}

}  // namespace
