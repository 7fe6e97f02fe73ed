#pragma once

#include "platform/text/AnsiString.h"
#include "platform/vcl/Exception.h"

// The VCL's application object, as far as the program's non-window code uses it.
class TApplication {
public:
    AnsiString Title;

    // Shows the exception's message in an error box captioned with the title. Main thread only.
    void ShowException(const Exception& e);
};

extern TApplication* Application;
