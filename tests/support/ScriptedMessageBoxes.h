#pragma once

#include <string>

// The message boxes a GUI test expects, in the order they are shown: each box shown must have the
// next expected text, caption and style, and gets that expectation's answer. A box nobody
// expected fails the test (and answers IDCANCEL), as does an expected box that was never shown
// by the end of the test. Installed for every test of a GUI test program (GuiTestMain.cpp).
void ExpectMessageBox(const std::string& text, const std::string& caption, unsigned style, int answer);
// How many expected boxes wait to be shown.
int ExpectedMessageBoxesLeft();

// Installs the scripted boxes, with nothing expected.
void BeginScriptedMessageBoxes();
// Fails the current test for every expected box that was not shown, and forgets them.
void EndScriptedMessageBoxes();
