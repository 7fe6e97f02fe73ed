#pragma once

#include <string>
#include <vector>

// The program's command line as the VCL's System unit hands it out: argument 0 is the program,
// the others follow as the program was given them.

// The number of arguments after the program.
int ParamCount();
// Argument `index`; empty outside 0 to ParamCount().
std::string ParamStr(int index);

namespace platform {

// Makes ParamCount and ParamStr answer from `arguments` (the program first); an empty list
// restores the process's own command line.
void SetCommandLineForTesting(std::vector<std::string> arguments);

}  // namespace platform
