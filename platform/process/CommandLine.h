#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a command line into arguments by the rules Windows programs read theirs with, so that
// the command lines the program builds as one text reach a child unchanged:
//   - blanks and tabs separate arguments, except inside double quotes;
//   - in the program name (the first argument) quotes only open and close quoted parts;
//     backslashes in it are plain characters;
//   - elsewhere 2n backslashes before a quote give n backslashes and the quote opens or closes a
//     quoted part; 2n+1 give n backslashes and a literal quote; "" inside a quoted part gives a
//     literal quote; backslashes before anything else stay as they are.
// Nothing else is special: "$", ";", "`", "|" and the like are ordinary characters.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// One argument as the splitter found it, with whether any part of it was written in quotes
// (so "" is an empty argument that was written, not a gap).
struct CommandLineArgument {
    std::string Text;
    bool Quoted = false;

    friend bool operator==(const CommandLineArgument&, const CommandLineArgument&) = default;
};
std::vector<CommandLineArgument> SplitCommandLineArguments(std::string_view commandLine);

// The command line that SplitCommandLine splits into `arguments` again, quoting only where
// needed; for logs. A quote in the program name cannot be written and stays as it is.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

}  // namespace platform
