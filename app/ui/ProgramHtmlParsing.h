#pragma once

class TGuiApplication;

// What the main program and its pages' parser (platform::ParseHtml) ask of each other.

// Tells the user once a run, in an error box on the main thread, that the parser program cannot
// work and why: no page's videos or broadcasts can be found until that is mended.
void TellWhenPagesCannotBeRead();

// TellWhenPagesCannotBeRead, and at the program's end every parse ends, running or waiting,
// whichever thread it is on, and none starts after.
void ConnectHtmlParsing(TGuiApplication& application);
