#pragma once

#include "platform/text/AnsiString.h"

// The default web browser as the desktop names it: the program of the default handler of "http"
// and the name the link to it goes by.
struct TBrowserInfo {
    AnsiString Program;     // the program of the handler's command line
    AnsiString Parameters;  // the rest of that command line (read, not used further)
    AnsiString DdeService;  // "Sleipnir" for that browser, else the desktop file's name
    AnsiString DdeCommand;  // the desktop has none: always empty
    AnsiString DdeTopic;    // the desktop has none: always empty
};

// Fills `Info` from the default "x-scheme-handler/http" application (platform/fs/MimeApps.h):
// its desktop file's Exec, without field codes, split by SplitCommandLine. DdeService is
// "Sleipnir" when the program's file name is "sleipnir" or "sleipnir.exe" (any case), else the
// desktop file's name without ".desktop". False, with every field empty, when there is no handler.
bool ReadDefaultBrowserInfo(TBrowserInfo& Info);

// Splits a command line into its program and the rest, as the Windows shell's handlers wrote
// them. The trimmed line's program is the text between a leading double quote and the next one
// (to the end without one), else the text before the first space (the whole line without one),
// trimmed; the parameters are what follows that quote or space, untrimmed, or the whole trimmed
// line when nothing follows it. An empty line leaves both outputs as they were.
void SplitCommandLine(const AnsiString& CommandLine, AnsiString& Program, AnsiString& Parameters);
