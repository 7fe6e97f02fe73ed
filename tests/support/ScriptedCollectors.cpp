/*
 * Swaps the collector factory for one whose threads play back scripts. A test queues scripts, the
 * factory hands one to each collector as it is made, and the collector's Run follows it while
 * recording what happens. The queue and the records sit in one State, held through shared pointers
 * by the test's object, the factory and each collector, so a collector that outlives the test's
 * object still has somewhere to write.
 */
#include "tests/support/ScriptedCollectors.h"

#include <chrono>
#include <deque>
#include <thread>
#include <type_traits>

#include "app/collector/CollectorFactory.h"
#include "app/collector/ThreadNicoCollector.h"
#include "app/collector/ThreadYoutubeCollector.h"

// The mutex guards both lists: scripts leave from the front as collectors are made, and runs only
// grow, so an index into them stays valid.
struct ScriptedCollectors::State {
    mutable std::mutex mutex;
    std::deque<TCollectorScript> scripts;
    std::vector<TCollectorRun> runs;

    TCollectorScript NextScript() {
        std::lock_guard lock(mutex);
        if (scripts.empty()) return {};
        TCollectorScript script = std::move(scripts.front());
        scripts.pop_front();
        return script;
    }
};

namespace {

using State = ScriptedCollectors::State;

// The body both test collectors share. `Collector` is the real class; the parameters are read
// from its fields.
template <class Collector>
class TScriptedCollector : public Collector {
public:
    TScriptedCollector(std::shared_ptr<State> state, TCollectorScript script)
        : Collector(true), state_(std::move(state)), script_(std::move(script)) {}

protected:
    void Run() override {
        const std::size_t run = Begin();
        // Cancel ends only this wait: the entries below are still offered, until NotifyMovieFound
        // returns false.
        if (script_.Gate) {
            while (!script_.Gate->IsOpen() && !this->Cancelled()) Sleep();
        }
        for (const TMovieEntry& entry : script_.Entries) {
            std::this_thread::sleep_for(script_.Interval);
            // Called before the lock is taken, so the owner may call Runs() or Script() while it
            // handles the entry.
            const bool goOn = this->NotifyMovieFound(entry);
            std::lock_guard lock(state_->mutex);
            // Looked up anew by index each time, since another collector's push_back may move the
            // records.
            TCollectorRun& record = state_->runs[run];
            ++record.Reported;
            if (!goOn) {
                // The refused entry counts too: if the second of three is refused, Reported and
                // StoppedAt are both 2 and the third is not sent.
                record.StoppedAt = record.Reported;
                break;
            }
        }
        // Reached after a refusal as well, so a stopped collector still reports its script's
        // error.
        if (!script_.Error.empty()) this->ReportError(script_.Error);
        if (script_.HoldUntilTerminated) {
            while (!this->Terminated()) Sleep();
        }
        std::lock_guard lock(state_->mutex);
        state_->runs[run].Ended = true;
    }

private:
    static void Sleep() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

    // Records the parameters; the index of the run.
    std::size_t Begin() {
        TCollectorRun record;
        Describe(record);
        std::lock_guard lock(state_->mutex);
        state_->runs.push_back(record);
        return state_->runs.size() - 1;
    }

    void Describe(TCollectorRun& record) const {
        // The two real classes have different fields; `if constexpr` keeps the branch for the
        // other class from being compiled for this one.
        if constexpr (std::is_same_v<Collector, TNicoCollectorThread>) {
            record.Niconico = true;
            record.SearchType = this->SearchType;
            record.Keyword = this->Keyword.Text();
            record.SortLabel = this->SortLabel;
            record.User = this->User;
            record.Password = this->Password;
        } else {
            record.Query = this->Query.Text();
            record.Category = this->Category;
            record.Sort = this->Sort;
            record.Duration = this->Duration;
            record.Language = this->Language;
            record.Uploaded = this->Uploaded;
            record.HighDefinition = this->HighDefinition;
        }
    }

    std::shared_ptr<State> state_;
    TCollectorScript script_;
};

class TScriptedCollectorFactory : public TCollectorFactory {
public:
    explicit TScriptedCollectorFactory(std::shared_ptr<State> state) : state_(std::move(state)) {}

    TNicoCollectorThread* NewNicoCollector() override {
        // The script is taken when the collector is made, not when it starts, so scripts follow
        // the order of creation while Runs() follows the order of starting.
        return NewThread<TScriptedCollector<TNicoCollectorThread>>(state_, state_->NextScript());
    }
    TYoutubeCollectorThread* NewYoutubeCollector() override {
        return NewThread<TScriptedCollector<TYoutubeCollectorThread>>(state_, state_->NextScript());
    }

private:
    std::shared_ptr<State> state_;
};

}  // namespace

ScriptedCollectors::ScriptedCollectors() : state_(std::make_shared<State>()) {
    SetCollectorFactoryForTesting(std::make_unique<TScriptedCollectorFactory>(state_));
}

ScriptedCollectors::~ScriptedCollectors() { SetCollectorFactoryForTesting(nullptr); }

void ScriptedCollectors::Script(TCollectorScript script) {
    std::lock_guard lock(state_->mutex);
    state_->scripts.push_back(std::move(script));
}

std::vector<TCollectorRun> ScriptedCollectors::Runs() const {
    std::lock_guard lock(state_->mutex);
    return state_->runs;
}
