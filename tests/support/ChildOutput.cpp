/*
 * Both functions read until ReadOutput delivers nothing more. ReadFirstLine takes single bytes, so
 * the output after the line break stays unread.
 */
#include "tests/support/ChildOutput.h"

std::string ReadAllOutput(platform::ChildProcess& child) {
    std::string output;
    char buffer[4096];
    for (int n; (n = child.ReadOutput(buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
    return output;
}

std::string ReadFirstLine(platform::ChildProcess& child) {
    std::string line;
    char c;
    while (child.ReadOutput(&c, 1) == 1 && c != '\n') line += c;
    return line;
}
