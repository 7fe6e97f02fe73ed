#include "app/schedule/WritesInTurn.h"

#include <utility>

namespace writes_in_turn {

namespace {

struct Loop {
    std::weak_ptr<void> owner;
    Ask ask;
    std::size_t count;
    TWriteOfItem step;
    TWriteDone ended;
};

void StepFrom(const std::shared_ptr<const Loop>& loop, std::size_t index) {
    for (; index < loop->count; ++index) {
        if (loop->owner.expired()) return;
        std::optional<TDatabaseWrite> write;
        try {
            write = loop->step(index);
        } catch (const Exception& e) {
            loop->ended(&e);
            return;
        } catch (...) {
            // Not a failure of the loop's: it ends all the same, and what raised goes on.
            loop->ended(nullptr);
            throw;
        }
        if (!write) continue;
        // Asked whatever follows: the step's work is done.
        loop->ask(std::move(*write), [loop, index](const Exception* failure) {
            if (loop->owner.expired()) return;
            if (failure) {
                loop->ended(failure);
            } else {
                StepFrom(loop, index + 1);
            }
        });
        return;
    }
    if (!loop->owner.expired()) loop->ended(nullptr);
}

}  // namespace

void Run(std::weak_ptr<void> owner, Ask ask, std::size_t count, TWriteOfItem step, TWriteDone ended) {
    StepFrom(
        std::make_shared<const Loop>(Loop{std::move(owner), std::move(ask), count, std::move(step), std::move(ended)}),
        0);
}

}  // namespace writes_in_turn
