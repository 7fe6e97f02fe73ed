/*
 * Turns a command line text into arguments and arguments back into a text. Splitting reads the
 * program name first with rules of its own, then the other arguments in one pass over the same
 * index. Joining applies the same two sets of rules in reverse, so its quoting must change
 * together with the splitter.
 */
#include "platform/process/CommandLine.h"

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Backslashes alone need no quotes, since they are special only before a quote. An empty argument
// needs them, or it would vanish between two blanks.
bool NeedsQuotes(std::string_view argument) {
    return argument.empty() || argument.find_first_of(" \t\"") != std::string_view::npos;
}

// In quotes, with backslashes doubled where the splitter would read them as escapes.
std::string QuoteArgument(std::string_view argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // The argument a\"b has one backslash before its quote, so three are written: the splitter
        // reads them as one backslash and a literal quote.
        if (c == '"') {
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // The closing quote follows these, so a trailing backslash is doubled or it would escape that
    // quote.
    quoted.append(backslashes * 2, '\\');
    return quoted + '"';
}

}  // namespace

std::vector<CommandLineArgument> SplitCommandLineArguments(std::string_view line) {
    std::vector<CommandLineArgument> arguments;
    std::size_t i = 0;

    if (line.empty()) return arguments;
    CommandLineArgument program;
    // Leading blanks are not skipped here: a line that starts with one gets an empty program name.
    for (bool quoted = false; i < line.size() && (quoted || !IsBlank(line[i])); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
            program.Quoted = true;
        } else {
            program.Text += line[i];
        }
    }
    arguments.push_back(program);

    for (;;) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i == line.size()) return arguments;
        CommandLineArgument argument;
        bool quoted = false;
        while (i < line.size() && (quoted || !IsBlank(line[i]))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                argument.Text.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument.Text += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    argument.Text += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                    argument.Quoted = true;
                }
                ++i;
            } else {
                argument.Text.append(backslashes, '\\');
                // A blank outside quotes is left for the outer loop, where it ends the argument.
                if (i < line.size() && (quoted || !IsBlank(line[i]))) argument.Text += line[i++];
            }
        }
        arguments.push_back(argument);
    }
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> arguments;
    for (CommandLineArgument& argument : SplitCommandLineArguments(line)) arguments.push_back(std::move(argument.Text));
    return arguments;
}

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) line += ' ';
        const std::string& argument = arguments[i];
        if (i == 0) {
            line += argument.empty() || argument.find_first_of(" \t") != std::string::npos ? '"' + argument + '"'
                                                                                           : argument;
        } else {
            line += NeedsQuotes(argument) ? QuoteArgument(argument) : argument;
        }
    }
    return line;
}

}  // namespace platform
