#pragma once

#include <boost/program_options/variables_map.hpp>
#include <string>
#include <vector>

// The recorder's command line: the options "help", "output-dir" (-D), "unicode-log" (-U),
// "retire-time" and "retry-interval" (minutes), and the URL as the one positional argument.

// Parses and stores the arguments (without the program name) as the bytes they were given:
// "output-dir" is a folder's own bytes, and "url" the bytes the recorder decodes itself. Raises
// the option library's error, whose message is meant for the user.
boost::program_options::variables_map ParseCommandLine(const std::vector<std::string>& args);

// The usage text, ending with an empty line.
std::string UsageText();

// The minutes of "retire-time" or "retry-interval": 0 when absent or negative.
int OptionMinutes(const boost::program_options::variables_map& options, const char* name);
