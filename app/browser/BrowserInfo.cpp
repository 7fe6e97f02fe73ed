/*
 * Finds the desktop's handler for http links, takes the command from its desktop file and splits
 * that into program and parameters. The program's file name then decides which service name the
 * caller gets.
 */
#include "app/browser/BrowserInfo.h"

#include <string>

#include "platform/fs/DesktopEntry.h"
#include "platform/fs/FileContent.h"
#include "platform/fs/MimeApps.h"
#include "platform/vcl/PathUtils.h"
#include "platform/vcl/SysUtils.h"

namespace {

constexpr const char* kDesktopSuffix = ".desktop";

}  // namespace

bool ReadDefaultBrowserInfo(TBrowserInfo& Info) {
    Info = TBrowserInfo();
    const std::string desktopFile = platform::DefaultApplicationFile("x-scheme-handler/http");
    if (desktopFile.empty()) return false;
    const auto command = platform::DesktopEntryCommand(platform::ReadFileContent(desktopFile).value_or(""));
    // Without a command Program stays empty although the result is still true, so a caller has to
    // test Program as well, as LinkDefaultBrowser does.
    if (command) SplitCommandLine(AnsiString(*command), Info.Program, Info.Parameters);
    const std::string program = AnsiLowerCase(ExtractFileName(Info.Program));
    if (program == "sleipnir.exe" || program == "sleipnir") {
        Info.DdeService = "Sleipnir";
    } else {
        AnsiString name = ExtractFileName(AnsiString(desktopFile));
        if (name.ends_with(kDesktopSuffix)) name.resize(name.size() - std::char_traits<char>::length(kDesktopSuffix));
        Info.DdeService = name;
    }
    return true;
}

void SplitCommandLine(const AnsiString& CommandLine, AnsiString& Program, AnsiString& Parameters) {
    const std::string line(Trim(CommandLine));
    if (line.empty()) return;
    std::size_t end = std::string::npos;  // the quote or space that ends the program
    if (line[0] == '"') {
        end = line.find('"', 1);
        // The count is end - 1 because the text starts at index 1: a closing quote at index 5
        // leaves 4 characters.
        Program = AnsiString(Trim(line.substr(1, end == std::string::npos ? std::string::npos : end - 1)));
    } else {
        end = line.find(' ');
        Program = AnsiString(Trim(line.substr(0, end)));
    }
    // The line `app` gives "app" as both program and parameters, while `"app" -n` gives " -n" with
    // its leading space.
    Parameters = end == std::string::npos ? AnsiString(line) : AnsiString(line.substr(end + 1));
}
