// The turns readers run in: how many the machine gives, which pages may take which, and how a
// stop and the time of a turn meet the wait for it. Counted in turns, not time: a wait that should
// end at once is only given long enough that a wait that never ends fails the test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/html/HtmlReaderLimits.h"
#include "platform/html/ReaderTurns.h"

namespace {

using namespace std::chrono_literals;
using platform::htmltree::kSmallPageBytes;
using platform::htmltree::ReaderTurns;
using platform::htmltree::TurnCounts;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kSmall = kSmallPageBytes;
constexpr std::size_t kLarge = kSmallPageBytes + 1;
// Far beyond a wait that ends at once; only a wait that never ends takes it.
constexpr auto kNever = 10s;

// A parse on a thread of its own that asks for a turn, with a stop of its own.
class Waiter {
public:
    Waiter(ReaderTurns& turns, std::size_t pageBytes) {
        result_ = answer_.get_future().share();
        thread_ =
            std::thread([this, &turns, pageBytes] { answer_.set_value(turns.Enter(stop_.get_token(), pageBytes)); });
    }
    ~Waiter() {
        stop_.request_stop();
        thread_.join();
    }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    void Stop() { stop_.request_stop(); }
    bool Waiting() const { return result_.wait_for(0s) != std::future_status::ready; }
    // Its turn, once the wait has ended; a wait that never does fails the test.
    std::optional<ReaderTurns::Turn> Turn() const {
        EXPECT_EQ(result_.wait_for(kNever), std::future_status::ready) << "the wait did not end";
        return result_.wait_for(0s) == std::future_status::ready ? result_.get() : std::nullopt;
    }

private:
    std::stop_source stop_;
    std::promise<std::optional<ReaderTurns::Turn>> answer_;
    std::shared_future<std::optional<ReaderTurns::Turn>> result_;
    std::thread thread_;
};

// Long enough for a thread just started to be in its wait.
void LetWaitersWait() { std::this_thread::sleep_for(50ms); }

TEST(ReaderTurnsTest, TurnsFollowTheProcessorsAndHalfTheMachinesMemory) {
    constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;
    struct Case {
        unsigned processors;
        std::optional<std::uint64_t> memory;
        TurnCounts turns;
    };
    const Case cases[] = {
        {8, 24 * kGiB, {8, 7}},        // the processors bound
        {8, 4 * kGiB, {4, 3}},         // 4 x 512 MiB is half the memory
        {8, 3 * kGiB, {3, 2}},         // rounded down
        {64, 8 * kGiB, {8, 7}},        //
        {2, 16 * kGiB, {2, 1}},        // two processors
        {1, 16 * kGiB, {2, 1}},        // never fewer than two: one is the small pages' own
        {8, 1 * kGiB, {2, 1}},         //
        {8, 0, {2, 1}},                //
        {16, std::nullopt, {16, 15}},  // memory unknown
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::htmltree::ReaderTurnsFor(c.processors, c.memory), c.turns)
            << c.processors << " processors, " << (c.memory ? *c.memory / (1024 * 1024) : 0) << " MiB";
    }
}

// However many large pages are read or wait, a page of a real site's size takes the turn they may
// not, without one of theirs ending: on eight processors and on two.
TEST(ReaderTurnsTest, ASmallPagePassesLargePagesThatFillTheirTurns) {
    for (const TurnCounts counts : {TurnCounts{8, 7}, TurnCounts{2, 1}}) {
        ReaderTurns turns(counts);
        std::vector<ReaderTurns::Turn> held;
        for (unsigned i = 0; i < counts.large; ++i) {
            const auto turn = turns.Enter({}, kLarge);
            ASSERT_TRUE(turn) << counts.all;
            held.push_back(*turn);
        }
        Waiter largeWaiting(turns, kLarge);
        LetWaitersWait();
        Waiter small(turns, kSmall);
        EXPECT_TRUE(small.Turn()) << counts.all;
        EXPECT_TRUE(largeWaiting.Waiting()) << counts.all;
        // Every turn is taken now: another small page waits for one.
        Waiter secondSmall(turns, kSmall);
        LetWaitersWait();
        EXPECT_TRUE(secondSmall.Waiting()) << counts.all;
        turns.Leave(*small.Turn());
        EXPECT_TRUE(secondSmall.Turn()) << counts.all;
        EXPECT_TRUE(largeWaiting.Waiting()) << counts.all;
        turns.Leave(held.front());
        EXPECT_TRUE(largeWaiting.Turn()) << counts.all;
    }
}

// Threads stopped before they ask take no turn, however many, even when turns are free: their
// reader would be killed at once. The turns stay free for the others.
TEST(ReaderTurnsTest, AParseWhoseThreadWasStoppedTakesNoTurn) {
    ReaderTurns turns({2, 1});
    std::stop_source stopped;
    stopped.request_stop();
    std::vector<std::future<std::optional<ReaderTurns::Turn>>> parses;
    for (int i = 0; i < 4; ++i) {
        parses.push_back(std::async(std::launch::async, [&] { return turns.Enter(stopped.get_token(), kSmall); }));
    }
    for (auto& parse : parses) {
        ASSERT_EQ(parse.wait_for(kNever), std::future_status::ready);
        EXPECT_FALSE(parse.get());
    }
    Waiter first(turns, kSmall);
    Waiter second(turns, kSmall);
    EXPECT_TRUE(first.Turn());
    EXPECT_TRUE(second.Turn());
}

// Two turns, both held by small pages: every parse that comes waits.
class FullTurnsTest : public testing::Test {
protected:
    FullTurnsTest() : first(*turns.Enter({}, kSmall)), second(*turns.Enter({}, kSmall)) {}

    ReaderTurns turns{{2, 1}};
    const ReaderTurns::Turn first;
    const ReaderTurns::Turn second;
};

// A stop ends the wait of its own parse at once, with no turn, while the others wait on.
TEST_F(FullTurnsTest, AStopEndsTheWaitOfItsParseAlone) {
    Waiter stopped(turns, kSmall);
    Waiter next(turns, kSmall);
    Waiter third(turns, kSmall);
    LetWaitersWait();
    stopped.Stop();
    EXPECT_FALSE(stopped.Turn());
    EXPECT_TRUE(next.Waiting());
    EXPECT_TRUE(third.Waiting());

    turns.Leave(first);
    const auto waitingOn = [&] { return static_cast<int>(next.Waiting()) + static_cast<int>(third.Waiting()); };
    const auto until = Clock::now() + kNever;
    while (waitingOn() == 2 && Clock::now() < until) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(waitingOn(), 1) << "one of them has the turn given back";
    turns.Stop();
    EXPECT_NE(static_cast<bool>(next.Turn()), static_cast<bool>(third.Turn()));
}

// A parse's time starts when it has its turn, not when it asked: a reader's deadline counts from
// there.
TEST_F(FullTurnsTest, ATurnsTimeStartsWhenItIsHad) {
    Waiter waiting(turns, kSmall);
    LetWaitersWait();
    ASSERT_TRUE(waiting.Waiting());
    const auto givenBack = Clock::now();
    turns.Leave(first);
    const auto turn = waiting.Turn();
    ASSERT_TRUE(turn);
    EXPECT_GE(turn->start, givenBack);
}

// The program's end ends every wait and every later parse takes no turn.
TEST_F(FullTurnsTest, StopEndsEveryWaitAndRefusesEveryLaterTurn) {
    Waiter small(turns, kSmall);
    Waiter large(turns, kLarge);
    LetWaitersWait();
    turns.Stop();
    EXPECT_FALSE(small.Turn());
    EXPECT_FALSE(large.Turn());
    EXPECT_FALSE(turns.Enter({}, kSmall));
}

}  // namespace
