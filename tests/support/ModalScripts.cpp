/*
 * Answers modal dialogs from a queue of scripts, first in, first out. ExpectModal fills the queue
 * after BeginModalScripts, which empties it, and the modal loop hook calls RunScript for each
 * dialog shown.
 */
#include "tests/support/ModalScripts.h"

#include <gtest/gtest.h>

#include <deque>

#include "platform/gui/Form.h"

namespace {

struct Script {
    std::string dialogName;
    std::vector<ModalStep> steps;
};

std::deque<Script>& Scripts() {
    static std::deque<Script> scripts;
    return scripts;
}

void RunScript(TDialogForm& dialog) {
    const std::string name = dialog.objectName().toStdString();
    if (Scripts().empty()) {
        ADD_FAILURE() << "an unexpected modal dialog: " << name;
        return;
    }
    // Taken off the queue before its steps run, so that a step which opens another dialog finds
    // that dialog's script in front.
    const Script script = std::move(Scripts().front());
    Scripts().pop_front();
    EXPECT_EQ(name, script.dialogName);
    for (const ModalStep& step : script.steps) {
        step(dialog);
        // Steps left over once the dialog has closed are skipped without a failure.
        if (!dialog.InModal()) return;
    }
    ADD_FAILURE() << "the dialog " << name << " stayed open after its script (ModalResult " << dialog.ModalResult()
                  << ")";
}

void CheckAllUsed() {
    for (const Script& script : Scripts())
        ADD_FAILURE() << "the expected dialog " << script.dialogName << " was not shown";
    Scripts().clear();
}

}  // namespace

void ExpectModal(const std::string& dialogName, std::vector<ModalStep> steps) {
    Scripts().push_back({dialogName, std::move(steps)});
}

void BeginModalScripts() {
    CheckAllUsed();
    SetModalLoopForTesting(RunScript);
}

void EndModalScripts() { CheckAllUsed(); }
