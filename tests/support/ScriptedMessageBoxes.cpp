/*
 * Plays the user for a program's message boxes. Expectations queue up in one process-wide host,
 * and a box the program shows takes the front one, is checked against it and gets its answer.
 * Begin installs the host, and both Begin and End report and drop what is still queued, so a test
 * has to queue its boxes after Begin.
 */
#include "tests/support/ScriptedMessageBoxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/MessageBox.h"

namespace {

struct ExpectedBox {
    std::vector<std::string> texts;  // any one of them
    std::string caption;
    unsigned style;
    int answer;
    std::function<void()> whileShown;
};

class ScriptedHost final : public platform::MessageBoxHost {
public:
    int Show(const std::string& text, const std::string& caption, unsigned style) override {
        ExpectedBox next;
        {
            // Held just while the queue is touched: whileShown below may show another box, which
            // locks this same mutex again on this thread.
            std::lock_guard lock(mutex_);
            if (expected_.empty()) {
                ADD_FAILURE() << "an unexpected message box: \"" << caption << "\" " << text << " (style 0x" << std::hex
                              << style << ")";
                return platform::IDCANCEL;
            }
            // Taken off before the checks, so a mismatch still uses up its expectation, and a box
            // shown from whileShown meets the one after it.
            next = std::move(expected_.front());
            expected_.pop_front();
        }
        // These checks are not fatal: after a mismatch the program still gets the scripted answer
        // and runs on.
        EXPECT_NE(std::find(next.texts.begin(), next.texts.end(), text), next.texts.end()) << "a message box: " << text;
        EXPECT_EQ(caption, next.caption);
        EXPECT_EQ(style, next.style) << "of the box " << text;
        // It may show further boxes.
        if (next.whileShown) next.whileShown();
        return next.answer;
    }

    void Expect(ExpectedBox box) {
        std::lock_guard lock(mutex_);
        expected_.push_back(std::move(box));
    }

    int Left() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(expected_.size());
    }

    void CheckAllShown() {
        std::lock_guard lock(mutex_);
        for (const ExpectedBox& box : expected_)
            ADD_FAILURE() << "an expected message box was not shown: " << box.texts.front();
        expected_.clear();
    }

private:
    std::mutex mutex_;
    std::deque<ExpectedBox> expected_;
};

ScriptedHost& Host() {
    static ScriptedHost host;
    return host;
}

}  // namespace

void ExpectMessageBox(const std::string& text, const std::string& caption, unsigned style, int answer,
                      std::function<void()> whileShown) {
    Host().Expect({{text}, caption, style, answer, std::move(whileShown)});
}

// Needs at least one text, since the report of a box that was not shown names the first.
void ExpectMessageBoxOf(std::vector<std::string> texts, const std::string& caption, unsigned style, int answer) {
    Host().Expect({std::move(texts), caption, style, answer, {}});
}

int ExpectedMessageBoxesLeft() { return Host().Left(); }

void BeginScriptedMessageBoxes() {
    Host().CheckAllShown();
    platform::SetMessageBoxHost(&Host());
}

void EndScriptedMessageBoxes() { Host().CheckAllShown(); }
