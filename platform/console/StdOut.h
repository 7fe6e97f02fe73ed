#pragma once

#include <string_view>

// The standard output of a console program as one unbuffered byte stream. Everything a console
// program prints goes through here, so narrow and wide texts can never overtake each other.
namespace platform {

// Writes the bytes at once. A closed or broken output loses them and nothing else.
void WriteStdOut(std::string_view bytes);

// A reader that went away must cost the program its output, never its life.
void IgnoreBrokenPipe();

}  // namespace platform
