#pragma once

#include <functional>
#include <string>
#include <vector>

// The message boxes a GUI test expects, in the order they are shown: each box shown must have the
// next expected text, caption and style, and gets that expectation's answer. A box nobody
// expected fails the test (and answers IDCANCEL), as does an expected box that was never shown
// by the end of the test. Installed for every test of a GUI test program (GuiTestMain.cpp).
// `whileShown` runs while the box is open, before it answers, as a user's doings while a box
// waits would (it may pump the event loop).
void ExpectMessageBox(const std::string& text, const std::string& caption, unsigned style, int answer,
                      std::function<void()> whileShown = {});
// The same for a box whose text may be any one of `texts`: where the answer depends on whether a
// page was read or refused.
void ExpectMessageBoxOf(std::vector<std::string> texts, const std::string& caption, unsigned style, int answer);
// How many expected boxes wait to be shown.
int ExpectedMessageBoxesLeft();

// Installs the scripted boxes, with nothing expected.
void BeginScriptedMessageBoxes();
// Fails the current test for every expected box that was not shown, and forgets them.
void EndScriptedMessageBoxes();
