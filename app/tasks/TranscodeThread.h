#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/foundation/CPPThread.h"
#include "app/tasks/ConverterCommand.h"
#include "app/tasks/TaskRecords.h"
#include "platform/process/CommandLine.h"
#include "platform/text/AnsiString.h"
#include "platform/text/Format.h"

namespace platform {
class ChildProcess;
}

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

// The conversion of one received file with the commands of one format, on a worker thread. A
// command is either a converter command template with placeholders or a built-in MP3 command
// ("Custom:ExtractMp3" or "Custom:EncodeMp3", then optional bitrate and sampling rate after ",").
// Every file the run makes is named after one fresh output name; a run that fails or is stopped
// deletes what its converter commands named. With UseWorkFolder the converters write into a
// private work folder, and the results are copied into the output folder after a free-space check.
//
// A template is split into its arguments first (the Windows rules the templates are written
// for), then each argument is expanded on its own: values come from outside (file names,
// folders), so whatever they hold, a quote, a blank or a placeholder's own text, they stay
// inside the argument they were put in and are never searched again.
//
// The owner creates it suspended, sets OnTerminate, OnOutput and OnProgress, starts it, and reads
// Succeeded, InputDeleted, OutputFolder and OutputName in OnTerminate. The events, the settings
// read and the free-space question run on the main thread while the worker waits.
class TTranscodeThread : public TCPPThread {
public:
    TTranscodeThread(bool CreateSuspended, const TEncodeTask& task);
    ~TTranscodeThread() override;

    // From the main thread: kills the running converter, and the run ends after it. Shows
    // "プロセスを終了できません。" when the converter cannot be killed.
    void Stop();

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

    std::function<void(std::int64_t done, std::int64_t total)> OnProgress;
    std::function<void(const AnsiString& line)> OnOutput;

    // The job.
    AnsiString InputFile;
    AnsiString OutputFolder;
    AnsiString FormatName;
    bool UseWorkFolder;
    bool DeleteInput;
    std::vector<AnsiString> Commands;

    // The outcome, read after the end.
    bool Succeeded = false;
    bool InputDeleted = false;

    // This run.
    AnsiString WorkFolder;  // with a trailing "/"
    AnsiString OutputName;  // base name of every file the run makes
    std::array<AnsiString, kPlaceholderCount> PlaceholderValues;
    std::array<AnsiString, 9> RandomNumbers;  // the one with d digits at d - 1
    AnsiString Mp3Bitrate;                    // of the settings, read when a built-in command lacks it
    AnsiString Mp3SamplingRate;

    // How long a converter that closed its output may take to end before it is killed and its
    // command fails.
    int ConverterEndWaitMs = 5000;

protected:
    void Run() override;
    // Copies one result out of the work folder; never replaces a file.
    virtual bool ShellCopyFile(const AnsiString& source, const AnsiString& target);
    // Bytes the caller may still write on the folder's file system; 0 when unknown.
    virtual std::uint64_t FreeBytesOf(const AnsiString& folder);

private:
    bool RunBuiltInCommand(const AnsiString& command);
    bool RunCommand(const AnsiString& command);
    bool RunCommand(const TConverterCommand& command);
    // Reads the converter's output until its end; true when it ended with exit code 0.
    bool ReadConverterOutput(platform::ChildProcess& converter);
    bool ExtractMp3(bool reencode, const AnsiString& bitrate, const AnsiString& samplingRate);
    std::size_t SplitOutputLines(const std::string& pending);
    bool CopyWorkFilesTo(const AnsiString& targetFolder);
    bool CheckDestinationFreeSpace(const AnsiString& workFolder, const AnsiString& outputFolder);
    void DeleteOutputFiles();
    void DeleteCopiedFiles();
    void MakeOutputName();
    void LogText(const AnsiString& text);
    template <class... Args>
    void Log(const char* format, const Args&... args) {
        LogText(AnsiString(platform::Format(format, args...)));
    }
    void ReportProgress(std::int64_t done, std::int64_t total);
    void ReadAudioSettings();
    TConverterCommand ExpandArguments(const std::vector<platform::CommandLineArgument>& arguments) const;

    std::mutex ProcessMutex;
    platform::ChildProcess* Process = nullptr;  // the running converter, owned by the body
    bool ProcessTakenByStop = false;            // guarded by ProcessMutex
    std::vector<AnsiString> CopiedFiles;        // results copied out of the work folder
};
