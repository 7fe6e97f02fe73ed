#pragma once

#include <string>
#include <vector>

// The lines of `output` (split at "\n") that start with `prefix`, without it.
std::vector<std::string> LinesStartingWith(const std::string& output, const std::string& prefix);

// The lines of a log file as the task engine writes them: UTF-8, a byte-order mark first, each
// line ended by CRLF. A last line without its CRLF is still being written and is left out.
std::vector<std::string> ReadLogFileLines(const std::string& path);
