#include <gtest/gtest.h>

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app/schedule/SqliteWriter.h"
#include "platform/thread/MainThread.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SettledWrites.h"

// The writer's promises to the thread that asks for writes: the answers come on that thread in the
// order of the writes, and a wait for the writes asked so far includes the one being made.
namespace {

// A write that, once begun, goes on only when the test lets it.
class Gate {
public:
    TSqliteWriter::Write Write() {
        return [this](sqlite3*) {
            std::unique_lock lock(mutex_);
            entered_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
            return true;
        };
    }
    void WaitUntilEntered() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return entered_; });
    }
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

class SqliteWriterTest : public testing::Test {
protected:
    ScratchFolder folder;
    TSqliteWriter writer{folder / "Schedules.db", 5000, true};
};

TEST_F(SqliteWriterTest, AWaitForTheWritesIncludesTheOneBeingMade) {
    Gate gate;
    std::vector<std::string> happened;
    writer.Post(gate.Write(), [&](bool) { happened.push_back("written"); });
    gate.WaitUntilEntered();
    writer.AfterWrites([&] { happened.push_back("after"); });
    while (platform::CheckSynchronize()) {}
    EXPECT_TRUE(happened.empty()) << "the wait ended while the write was being made";
    gate.Open();
    SettleWrites();
    EXPECT_EQ(happened, (std::vector<std::string>{"written", "after"}));
}

TEST_F(SqliteWriterTest, TheAnswersComeOnTheMainThreadInTheOrderOfTheWrites) {
    const std::thread::id main = std::this_thread::get_id();
    std::vector<int> answered;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 3; ++i) {
        writer.Post([](sqlite3*) { return true; },
                    [&, i](bool worked) {
                        EXPECT_TRUE(worked);
                        answered.push_back(i);
                        threads.push_back(std::this_thread::get_id());
                    });
    }
    writer.AfterWrites([&] { threads.push_back(std::this_thread::get_id()); });
    SettleWrites();
    EXPECT_EQ(answered, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(threads, std::vector<std::thread::id>(4, main));
}

// Writes asked for while the writer takes the ones before: none is lost or made twice, and they
// run in order. (Under ThreadSanitizer, a queue shared without its lock is reported here.)
TEST_F(SqliteWriterTest, WritesAskedForWhileOthersAreMadeRunOnceEachInOrder) {
    constexpr int kWrites = 20000;
    std::vector<int> made;  // on the writer's thread, then read once it is idle
    for (int i = 0; i < kWrites; ++i) {
        writer.Post([&made, i](sqlite3*) {
            made.push_back(i);
            return true;
        });
    }
    writer.WaitForWrites();
    ASSERT_EQ(made.size(), std::size_t{kWrites});
    for (int i = 0; i < kWrites; ++i) ASSERT_EQ(made[i], i);
}

}  // namespace
