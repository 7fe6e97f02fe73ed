#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/tasks/ConverterCommand.h"
#include "app/tasks/TaskRecords.h"
#include "platform/process/CommandLine.h"
#include "platform/text/AnsiString.h"

// The placeholders of the converter command templates, in the order they are looked for.
enum TPlaceholder {
    phAppPath,        // "<%AppPath%>": the program's folder, no trailing "/"
    phInputFile,      // "<%InputFile%>"
    phInputFilePath,  // "<%InputFilePath%>": its folder with the trailing "/"
    phInputFileBase,  // "<%InputFileBase%>": its name with the extension
    phInputFileExt,   // "<%InputFileExt%>": the name's extension with its dot, or empty
    phOutputFile,     // "<%OutputFile%>": the target folder with "/" + the run's output name
    phOutputPath,     // "<%OutputPath%>": the target folder as stored
    phTimeStamp,      // "<%TimeStamp%>": the input's last-write time (UTC), "yyyy-mm-dd hh:nn:ss"
    phTitle,          // "<%Title%>": always empty
    phCoreCount,      // "<%CoreCount%>": processors this process may use
    kPlaceholderCount
};

// The conversion of one received file with the commands of one format. A command is either a
// converter command template with placeholders or a built-in MP3 command ("Custom:...").
//
// A template is split into its arguments first (the Windows rules the templates are written
// for), then each argument is expanded on its own: values come from outside (file names,
// folders), so whatever they hold, a quote, a blank or a placeholder's own text, they stay
// inside the argument they were put in and are never searched again.
class TTranscodeThread {
public:
    explicit TTranscodeThread(const TEncodeTask& task);

    // Computes the placeholder values of this run; the output folder exists by now.
    void PreparePlaceholders();
    // Nine random numbers of 1 to 9 digits, seeded with the current time in seconds.
    void MakeRandomNumbers();
    // The template as the converter command to start. Placeholders are found without regard to
    // case; any other "<%...%>" stays. An argument of unquoted placeholders only that expand to
    // nothing is left out; a quoted one stays as an empty argument.
    TConverterCommand ExpandPlaceholders(const AnsiString& command) const;
    // The converter command that re-encodes the input's audio to MP3 into "<%OutputFile%>.mp3";
    // the bitrate and the sampling rate stay one argument each.
    TConverterCommand MakeEncodeMp3Command(const AnsiString& bitrate, const AnsiString& samplingRate) const;
    // The extension written right after "<%OutputFile%>" in each command that has one, in
    // command order (repeats kept): what a failed run deletes.
    std::vector<AnsiString> CollectOutputExtensions() const;

    // The job.
    AnsiString InputFile;
    AnsiString OutputFolder;
    AnsiString FormatName;
    bool UseWorkFolder;
    bool DeleteInput;
    std::vector<AnsiString> Commands;

    // This run.
    AnsiString WorkFolder;  // with a trailing "/"
    AnsiString OutputName;  // base name of every file the run makes
    std::array<AnsiString, kPlaceholderCount> PlaceholderValues;
    std::array<AnsiString, 9> RandomNumbers;  // the one with d digits at d - 1

private:
    TConverterCommand ExpandArguments(const std::vector<platform::CommandLineArgument>& arguments) const;
};
