#include "app/schedule/WritesInTurn.h"

#include <utility>

namespace {

struct Loop {
    std::weak_ptr<void> owner;
    std::size_t count;
    TWriteOfItem write;
    TWriteDone ended;
};

void WriteFrom(const std::shared_ptr<const Loop>& loop, std::size_t index) {
    if (loop->owner.expired()) return;
    try {
        for (; index < loop->count; ++index) {
            TWriteDone then = [loop, index](const Exception* failure) {
                if (!failure) {
                    WriteFrom(loop, index + 1);
                } else if (!loop->owner.expired()) {
                    loop->ended(failure);
                }
            };
            if (loop->write(index, std::move(then))) return;
        }
    } catch (const Exception& e) {
        loop->ended(&e);
        return;
    } catch (...) {
        // Not a failure of the loop's: it ends all the same, and what raised goes on.
        loop->ended(nullptr);
        throw;
    }
    loop->ended(nullptr);
}

}  // namespace

void WriteInTurn(std::weak_ptr<void> owner, std::size_t count, TWriteOfItem write, TWriteDone ended) {
    WriteFrom(std::make_shared<const Loop>(Loop{std::move(owner), count, std::move(write), std::move(ended)}), 0);
}
