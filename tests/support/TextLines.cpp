/*
 * Cuts program output and log files into lines that tests can compare.
 */
#include "tests/support/TextLines.h"

#include "tests/support/ScratchFolder.h"

std::vector<std::string> LinesStartingWith(const std::string& output, const std::string& prefix) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < output.size();) {
        std::size_t end = output.find('\n', start);
        // A last line without a line break counts here, unlike in ReadLogFileLines.
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.starts_with(prefix)) lines.push_back(line.substr(prefix.size()));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> ReadLogFileLines(const std::string& path) {
    std::string text = ReadTextFile(path);
    // Without this the first line would begin with the three bytes of the mark.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        // A lone "\n" stays inside its line; "a\r\nb" gives just "a".
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}
