// The turns readers are at work in: how many the machine's memory gives, in which order waiting
// parses have them, and how a stop meets the wait.
// Counted in turns, not time: a wait that should end at once is only given long enough that a wait
// that never ends fails the test, and a wait that must go on is only checked to have not ended.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/html/HtmlReaderLimits.h"
#include "platform/html/ReaderTurns.h"
#include "tests/support/WaitUntil.h"

namespace {

using namespace std::chrono_literals;
using platform::htmltree::kReaderAddressSpace;
using platform::htmltree::ReaderTurns;

// Far beyond a wait that ends at once; only a wait that never ends takes it.
constexpr auto kNever = 10s;

// A parse on a thread of its own that asks for a turn, with a stop of its own.
class Waiter {
public:
    explicit Waiter(ReaderTurns& turns) {
        result_ = answer_.get_future().share();
        thread_ = std::thread([this, &turns] { answer_.set_value(turns.Enter(stop_.get_token()).has_value()); });
    }
    ~Waiter() {
        stop_.request_stop();
        thread_.join();
    }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    void Stop() { stop_.request_stop(); }
    bool Waiting() const { return result_.wait_for(0s) != std::future_status::ready; }
    // Whether it had its turn, once the wait has ended; a wait that never does fails the test.
    bool Turn() const {
        EXPECT_EQ(result_.wait_for(kNever), std::future_status::ready) << "the wait did not end";
        return result_.wait_for(0s) == std::future_status::ready && result_.get();
    }

private:
    std::stop_source stop_;
    std::promise<bool> answer_;
    std::shared_future<bool> result_;
    std::thread thread_;
};

// Returns once `count` parses are in line, so the next one comes after them.
void LetWaitersWait(ReaderTurns& turns, std::size_t count) {
    ASSERT_TRUE(WaitUntil([&] { return turns.Waiting() == count; }, kNever)) << count << " in line";
}

// Readers at work together never hold more than half the machine's memory, unless it holds fewer
// than two of them.
TEST(ReaderTurnsTest, TurnsFollowHalfOfTheMachinesMemory) {
    constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;
    struct Case {
        std::optional<std::uint64_t> memory;
        unsigned turns;
    };
    const Case cases[] = {
        {24 * kGiB, 24},  // 512 MiB each in half the memory
        {24 * kGiB - 1, 23},
        {4 * kGiB, 4},
        {3 * kGiB - 1, 2},  // rounded down
        {1 * kGiB, 2},      // never fewer than two
        {0, 2},
        {std::nullopt, 4},  // unknown: as 4 GiB
        {1024 * 1024 * kGiB, 1024 * 1024},
    };
    for (const Case& c : cases) {
        const unsigned turns = platform::htmltree::ReaderTurnsFor(c.memory);
        const std::uint64_t memory = c.memory.value_or(platform::htmltree::kUnknownMachineMemory);
        EXPECT_EQ(turns, c.turns) << memory / (1024 * 1024) << " MiB";
        if (turns > 2) {
            EXPECT_LE(turns * kReaderAddressSpace, memory / 2) << memory / (1024 * 1024) << " MiB";
        }
    }
}

// A freed turn goes to the parse that has waited longest, whatever the others do meanwhile; each
// parse's place in line tells the order they came.
TEST(ReaderTurnsTest, WaitingParsesHaveTheirTurnsInTheOrderTheyCame) {
    ReaderTurns turns(2);
    ASSERT_EQ(turns.Enter({}), 0u);
    ASSERT_EQ(turns.Enter({}), 1u);
    std::vector<std::unique_ptr<Waiter>> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.push_back(std::make_unique<Waiter>(turns));
        LetWaitersWait(turns, waiters.size());
    }
    for (int i = 0; i < 4; ++i) {
        turns.Leave();
        EXPECT_TRUE(waiters[i]->Turn()) << i;
        for (int later = i + 1; later < 4; ++later) EXPECT_TRUE(waiters[later]->Waiting()) << later << " after " << i;
    }
}

// Threads stopped before they ask take no turn, however many, even when turns are free: their
// reader would be killed at once. The turns stay free for the others.
TEST(ReaderTurnsTest, AParseWhoseThreadWasStoppedTakesNoTurn) {
    ReaderTurns turns(2);
    std::stop_source stopped;
    stopped.request_stop();
    std::vector<std::future<bool>> parses;
    for (int i = 0; i < 4; ++i) {
        parses.push_back(std::async(std::launch::async, [&] { return turns.Enter(stopped.get_token()).has_value(); }));
    }
    for (auto& parse : parses) {
        ASSERT_EQ(parse.wait_for(kNever), std::future_status::ready);
        EXPECT_FALSE(parse.get());
    }
    Waiter first(turns);
    Waiter second(turns);
    EXPECT_TRUE(first.Turn());
    EXPECT_TRUE(second.Turn());
}

// Two turns, both taken: every parse that comes waits.
class FullTurnsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(turns.Enter({}));
        ASSERT_TRUE(turns.Enter({}));
    }

    ReaderTurns turns{2};
};

// A stop ends the wait of its own parse at once, with no turn, while the others wait on; the one
// it stood before is first in line now.
TEST_F(FullTurnsTest, AStopEndsTheWaitOfItsParseAlone) {
    Waiter stopped(turns);
    LetWaitersWait(turns, 1);
    Waiter next(turns);
    LetWaitersWait(turns, 2);
    Waiter third(turns);
    LetWaitersWait(turns, 3);
    stopped.Stop();
    EXPECT_FALSE(stopped.Turn());
    EXPECT_TRUE(next.Waiting());
    EXPECT_TRUE(third.Waiting());

    turns.Leave();
    EXPECT_TRUE(next.Turn());
    EXPECT_TRUE(third.Waiting());
    turns.Stop();
    EXPECT_FALSE(third.Turn());
}

// Two turns given back one right after the other, before the first in line has woken: it takes
// one and wakes the next in line, which takes the other.
TEST_F(FullTurnsTest, TwoTurnsGivenBackAtOnceGoToTheFirstTwoInLine) {
    Waiter first(turns);
    LetWaitersWait(turns, 1);
    Waiter second(turns);
    LetWaitersWait(turns, 2);
    turns.Leave();
    turns.Leave();
    EXPECT_TRUE(first.Turn());
    EXPECT_TRUE(second.Turn()) << "the first in line took its turn and left the next asleep";
}

// The program's end ends every wait and every later parse takes no turn.
TEST_F(FullTurnsTest, StopEndsEveryWaitAndRefusesEveryLaterTurn) {
    Waiter first(turns);
    Waiter second(turns);
    LetWaitersWait(turns, 2);
    turns.Stop();
    EXPECT_FALSE(first.Turn());
    EXPECT_FALSE(second.Turn());
    EXPECT_FALSE(turns.Enter({}));
}

}  // namespace
