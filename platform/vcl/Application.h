#pragma once

#include "platform/text/AnsiString.h"
#include "platform/vcl/Exception.h"

// The VCL's application object, as far as the program's non-window code uses it.
class TApplication {
public:
    AnsiString Title;

    // Shows the exception's message in an error box captioned with the title; nothing for an
    // empty message. Main thread only.
    void ShowException(const Exception& e);
};

// Points at the program's application object: a default one until a GUI program installs its
// own (TGuiApplication).

extern TApplication* Application;
