#pragma once

#include <string>
#include <vector>

#include "platform/text/AnsiString.h"

// A converter command ready to start, already split into its arguments, and the command line
// that the log shows for it.
struct TConverterCommand {
    std::vector<std::string> Arguments;
    AnsiString Text;
};
