#pragma once

class TGuiApplication;

// The main program from its application object on. The single-instance mutex around it belongs
// to the program's main (app/main.cpp).

// Installs Qt's Japanese texts (platform/gui/QtTranslations.h), titles the application
// "orbitClip3", leaves showing the main window to the main window's construction, and makes the
// program-wide windows in their order: the main window, the favourite-search window, the movie
// collector, the browser link, the browser-cache viewer, the task list window, the browser tab,
// the movie manager, and a second splash window that is never shown and frees itself after its
// time.
void CreateProgramWindows(TGuiApplication& application);

// Makes the windows, opens the main window's channel, tells through the ready mutex that requests
// may come, and runs the message loop until the main window closes. An Exception that
// ends the start or the loop is shown (nothing for an empty message, as when the settings folder
// failed and said so itself); anything else is traced. Answers the exit code, 0.
int RunMainProgram();
