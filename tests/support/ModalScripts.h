#pragma once

#include <functional>
#include <string>
#include <vector>

class TDialogForm;

// What a GUI test does with the dialogs its code shows with ShowModal, in the order they are
// shown. A script names the dialog (its objectName) and gives steps; after the dialog's show
// event each step runs in turn (setting controls, clicking), and the dialog closes as soon as a
// step leaves a ModalResult other than mrNone that its close query accepts. A dialog still open
// after the last step, a dialog nobody expected and a script never used fail the test.
using ModalStep = std::function<void(TDialogForm& dialog)>;
void ExpectModal(const std::string& dialogName, std::vector<ModalStep> steps);

// Puts the scripts in place of the modal loop, with nothing expected.
void BeginModalScripts();
// Fails the current test for every script that was not used, and forgets them.
void EndModalScripts();
