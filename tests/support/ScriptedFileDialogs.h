#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/gui/FileDialogs.h"

// The folder and file dialogs a GUI test expects, in the order they are opened: each dialog must
// match the next expectation (its title and start folder, or its types, default suffix and preset
// file name) and gets that expectation's answer (none: the user cancelled; a save dialog's answer
// is a name the user confirmed). A dialog nobody expected fails the
// test and is cancelled, as does an expected dialog that was never opened by the end of the test.
// Installed for every test of a GUI test program (GuiTestMain.cpp).
void ExpectFolderDialog(const std::string& title, const std::string& start, std::optional<std::string> answer);
void ExpectOpenFileDialog(const std::vector<platform::FileDialogFilter>& filters, const std::string& preset,
                          std::optional<std::string> answer);
void ExpectSaveFileDialog(const std::vector<platform::FileDialogFilter>& filters, const std::string& defaultSuffix,
                          const std::string& preset, std::optional<std::string> answer);

// Installs the scripted dialogs, with nothing expected.
void BeginScriptedFileDialogs();
// Fails the current test for every expected dialog that was not opened, and forgets them.
void EndScriptedFileDialogs();
