#pragma once

#include <string>

#include "platform/process/ChildProcess.h"

// Everything the child writes until the end of its output.
std::string ReadAllOutput(platform::ChildProcess& child);
// The child's output up to the end of its first line, without the line break.
std::string ReadFirstLine(platform::ChildProcess& child);
