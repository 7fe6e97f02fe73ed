/*
 * Converts one input file on a worker thread by running the job's commands in order, each either a
 * built-in MP3 step or an external converter whose output is logged line by line. Run drives it
 * all: it picks an output name, fills the placeholders, runs the commands, copies results out of
 * the work folder if one is used, and deletes either the input or the unfinished results. Stop
 * comes from another thread and meets the run only at Process and ProcessTakenByStop, both guarded
 * by ProcessMutex. Handlers and message boxes of the run go through Synchronize.
 */
#include "app/tasks/TranscodeThread.h"

#include <boost/regex.hpp>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>

#include "app/foundation/ConfigManager.h"
#include "app/foundation/FileUtilsA.h"
#include "app/foundation/GuidString.h"
#include "app/foundation/TempFolder.h"
#include "app/foundation/UrlEncoding.h"
#include "app/foundation/Utility.h"
#include "app/tasks/FlvReader.h"
#include "app/tasks/OutputLines.h"
#include "platform/crt/Rand.h"
#include "platform/fs/DiskSpace.h"
#include "platform/fs/FindFiles.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/CommandLine.h"
#include "platform/process/ProcessorCount.h"
#include "platform/process/ProgramPath.h"
#include "platform/text/Format.h"
#include "platform/time/Clock.h"
#include "platform/time/FileTime.h"
#include "platform/time/UnixTime.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/PathUtils.h"
#include "platform/vcl/SysErrorMessage.h"
#include "platform/vcl/SysUtils.h"

namespace {

// The order must match the ph constants, because ExpandArguments pairs entry i with
// PlaceholderValues[i].
constexpr std::string_view kPlaceholderNames[kPlaceholderCount] = {
    "<%AppPath%>",    "<%InputFile%>",  "<%InputFilePath%>", "<%InputFileBase%>", "<%InputFileExt%>",
    "<%OutputFile%>", "<%OutputPath%>", "<%TimeStamp%>",     "<%Title%>",         "<%CoreCount%>",
};

// A placeholder's text and its value for this run.
using Substitution = std::pair<std::string, std::string_view>;

// One left-to-right pass: each placeholder found is replaced, and the scan goes on after it, so
// what a value holds is never looked at.
std::string ExpandArgument(std::string_view text, const std::vector<Substitution>& substitutions) {
    // With an output file of "/out/A1", "<%OutputFile%>.mp3" becomes "/out/A1.mp3". A "<%" that
    // begins no known placeholder is copied through character by character.
    std::string expanded;
    for (std::size_t at = 0; at < text.size();) {
        const Substitution* found = nullptr;
        if (text.compare(at, 2, "<%") == 0) {
            for (const Substitution& substitution : substitutions) {
                // Near the end of the text substr returns fewer characters than the name has, so
                // the comparison simply fails.
                if (SameText(text.substr(at, substitution.first.size()), substitution.first)) {
                    found = &substitution;
                    break;
                }
            }
        }
        if (found) {
            expanded += found->second;
            at += found->first.size();
        } else {
            expanded += text[at++];
        }
    }
    return expanded;
}

constexpr std::size_t kReadBytes = 8192;
// Each logged line makes this thread wait for the main thread, so output is gathered and cut into
// lines only at this interval.
constexpr std::uint32_t kLineCutIntervalMs = 200;
constexpr char kBuiltInPrefix[] = "Custom:";
constexpr unsigned kCopyFlags = FOF_SILENT | FOF_NOCONFIRMMKDIR | FOF_ALLOWUNDO;
constexpr unsigned kDeleteFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;

// Deletes the work folder whichever way the run leaves it.
class WorkFolderCleanup {
public:
    explicit WorkFolderCleanup(const AnsiString& folder) : folder_(folder) {}
    ~WorkFolderCleanup() { DeleteFolder(folder_); }
    WorkFolderCleanup(const WorkFolderCleanup&) = delete;
    WorkFolderCleanup& operator=(const WorkFolderCleanup&) = delete;

private:
    // Only a reference, so the string must outlive this object; Run passes its member WorkFolder.
    const AnsiString& folder_;
};

AnsiString FormatTimeStamp(const platform::SystemTime& time) {
    return AnsiString(platform::Format("%04d-%02d-%02d %02d:%02d:%02d", time.Year, time.Month, time.Day, time.Hour,
                                       time.Minute, time.Second));
}

}  // namespace

TTranscodeThread::TTranscodeThread(bool CreateSuspended, const TEncodeTask& task)
    : TCPPThread(CreateSuspended),
      InputFile(task.InputFile),
      OutputFolder(task.OutputFolder),
      FormatName(task.FormatName),
      UseWorkFolder(task.UseWorkFolder),
      DeleteInput(task.DeleteInput),
      Commands(task.Commands) {}

TTranscodeThread::~TTranscodeThread() = default;

// Needs WorkFolder, OutputFolder and OutputName to be final, so Run calls it after MakeOutputName.
// The values then stay the same for all commands of the run.
void TTranscodeThread::PreparePlaceholders() {
    PlaceholderValues[phAppPath] = AnsiString(platform::ProgramFolder());
    PlaceholderValues[phInputFile] = InputFile;
    PlaceholderValues[phInputFilePath] = ExtractFilePath(InputFile);
    PlaceholderValues[phInputFileBase] = ExtractFileName(InputFile);
    PlaceholderValues[phInputFileExt] = ExtractFileExt(InputFile);
    // The one place that decides where external converters write: the work folder, to be copied
    // later, or the output folder directly.
    const AnsiString& target = UseWorkFolder ? WorkFolder : OutputFolder;
    // Has no extension; each command adds its own, and CollectOutputExtensions reads it back from
    // there.
    PlaceholderValues[phOutputFile] = IncludeTrailingPathDelimiter(target) + OutputName;
    PlaceholderValues[phOutputPath] = target;
    // The time as the file system keeps it, in UTC.
    const auto input = platform::FindFile(InputFile);
    PlaceholderValues[phTimeStamp] =
        FormatTimeStamp(input ? platform::FileTimeToSystemTime(input->LastWriteTime) : platform::GetClock().LocalNow());
    PlaceholderValues[phTitle].clear();
    PlaceholderValues[phCoreCount] = AnsiString(platform::Format("%u", platform::ProcessorCount()));
    MakeRandomNumbers();
}

void TTranscodeThread::MakeRandomNumbers() {
    // The seed has a resolution of one second, so two runs that begin within the same second get
    // the same digits.
    platform::CrtSrand(static_cast<unsigned>(platform::UnixTimeNow()));
    for (std::size_t d = 1; d <= RandomNumbers.size(); ++d) {
        AnsiString digits;
        // The generator yields 0 to 32767, so each digit is 0 to 9.
        for (std::size_t i = 0; i < d; ++i) digits += static_cast<char>('0' + platform::CrtRand() * 10 / 32768);
        // Entry d - 1 holds d digits: "<%RandomNumber3%>" takes the three digits at index 2.
        RandomNumbers[d - 1] = digits;
    }
}

// Works on arguments that are already split, so a path with spaces put in for a placeholder
// remains one argument.
TConverterCommand TTranscodeThread::ExpandArguments(const std::vector<platform::CommandLineArgument>& arguments) const {
    std::vector<Substitution> substitutions;
    for (int i = 0; i < kPlaceholderCount; ++i) {
        // The second half is a view of the member string, valid here because the values do not
        // change during the call.
        substitutions.emplace_back(std::string(kPlaceholderNames[i]), PlaceholderValues[i]);
    }
    for (std::size_t d = 1; d <= RandomNumbers.size(); ++d) {
        substitutions.emplace_back(platform::Format("<%%RandomNumber%d%%>", d), RandomNumbers[d - 1]);
    }

    TConverterCommand expanded;
    for (const platform::CommandLineArgument& argument : arguments) {
        std::string text = ExpandArgument(argument.Text, substitutions);
        // An unquoted argument that expands to nothing disappears, while a quoted one stays as an
        // empty argument. The title is empty in each run, so <%Title%> is dropped but "<%Title%>"
        // is passed on.
        if (text.empty() && !argument.Quoted) continue;
        expanded.Arguments.push_back(std::move(text));
    }
    // The joined text is for the log; the process is started from Arguments.
    expanded.Text = AnsiString(platform::JoinCommandLine(expanded.Arguments));
    return expanded;
}

TConverterCommand TTranscodeThread::ExpandPlaceholders(const AnsiString& command) const {
    return ExpandArguments(platform::SplitCommandLineArguments(command));
}

// Builds an ffmpeg call that leaves out the video, encodes two-channel MP3 and overwrites an
// existing target without asking.
TConverterCommand TTranscodeThread::MakeEncodeMp3Command(const AnsiString& bitrate,
                                                         const AnsiString& samplingRate) const {
    // Quoted: the parts that hold paths and the time.
    return ExpandArguments({
        {"<%AppPath%>/ffmpeg/ffmpeg", true},
        {"-y", false},
        {"-i", false},
        {"<%InputFile%>", true},
        {"-timestamp", false},
        {"<%TimeStamp%>", true},
        {"-vn", false},
        {"-acodec", false},
        {"libmp3lame", false},
        {"-ac", false},
        {"2", false},
        {"-ar", false},
        {samplingRate, false},
        {"-ab", false},
        {bitrate, false},
        {"-threads", false},
        {"<%CoreCount%>", false},
        {"<%OutputFile%>.mp3", true},
    });
}

std::vector<AnsiString> TTranscodeThread::CollectOutputExtensions() const {
    // Placeholders are found without regard to case, and so is this one.
    static const boost::regex outputExtension(R"(<%OutputFile%>(\.[[:alnum:]]+))", boost::regex::icase);
    std::vector<AnsiString> extensions;
    for (const AnsiString& command : Commands) {
        boost::smatch match;
        // Only the first output file named in a command counts: "<%OutputFile%>.mp4" gives ".mp4".
        // Commands without the placeholder add nothing.
        if (boost::regex_search(command, match, outputExtension)) extensions.emplace_back(match[1].str());
    }
    return extensions;
}

void TTranscodeThread::Run() {
    WorkFolder = CreateTempWorkFolder();
    if (WorkFolder.empty()) {
        Log("作業用フォルダを作成できません。");
        return;
    }
    bool ok = true;
    {
        // Lives only as long as this block, so the work folder goes after the results are copied
        // out and before the input is deleted, also when an exception ends the block.
        const WorkFolderCleanup cleanup(WorkFolder);
        try {
            MakeOutputName();
            Log("----変換タスク開始----");
            Log("入力ファイル: %s", InputFile);
            Log("出力フォルダ: %s", OutputFolder);
            Log("出力ファイル名: %s", OutputName);
            Log("変換フォーマット: %s", FormatName);
            Log("入力ファイルの削除: %s", DeleteInput ? "TRUE" : "FALSE");
            Log("実行コマンド数: %d", static_cast<int>(Commands.size()));
            // The folder has to exist before the first command, since converters may write
            // straight into it.
            if (!ForceDirectoriesW(WidenString(OutputFolder))) {
                throw Exception(AnsiString(platform::Format("フォルダを作成できません。\n'%s'", OutputFolder)));
            }
            PreparePlaceholders();
            for (const AnsiString& command : Commands) {
                if (Terminated()) break;
                // sizeof counts the closing NUL, hence the - 1. The command must be longer than
                // the prefix, so a bare "Custom:" is run as an external program instead.
                const bool builtIn = command.size() > sizeof kBuiltInPrefix - 1 && command.starts_with(kBuiltInPrefix);
                if (!(builtIn ? RunBuiltInCommand(command) : RunCommand(command))) {
                    ok = false;
                    break;
                }
            }
            // Without a work folder the commands have written to the output folder already and
            // there is nothing to copy.
            if (!Terminated() && ok && UseWorkFolder) {
                if (!CheckDestinationFreeSpace(WorkFolder, OutputFolder)) {
                    Log("コピー先ドライブの容量が不足しているため、処理を中止しました。");
                    ok = false;
                } else if (!CopyWorkFilesTo(OutputFolder)) {
                    // Results that are not all there are no result: the input and a restart stay.
                    ok = false;
                }
            }
        } catch (const Exception& e) {
            LogText(e.Message);
            ok = false;
        }
    }
    // The input goes last, once the results are in place. A deletion that fails is recorded in
    // InputDeleted and does not turn the conversion into a failure.
    if (!Terminated() && DeleteInput && ok) {
        LogText(AnsiString("入力ファイルを削除します...\r\n" + InputFile));
        InputDeleted = ShellDeleteFileA(InputFile, kDeleteFlags);
    }
    if (Terminated() || !ok) {
        Log("変換処理が中断された為、出力ファイルを削除します...");
        // CopiedFiles covers what came out of the work folder, and DeleteOutputFiles covers what
        // the commands wrote under the output name.
        DeleteCopiedFiles();
        DeleteOutputFiles();
    }
    Log("----変換タスク終了----");
    // A stop alone does not clear `ok`, so this can be true for a run that was stopped.
    Succeeded = ok;
}

void TTranscodeThread::MakeOutputName() {
    const AnsiString folder = IncludeTrailingPathDelimiter(OutputFolder);
    do {
        // The wildcard also rejects a name that only begins an existing file's name, whatever its
        // extension.
        OutputName = ToAnsiString(MakeGuidString());
    } while (FileExistsA(folder + OutputName + "*.*"));
}

// "Custom:EncodeMp3,192,44100" splits into the name, the bit rate and the sampling rate. Empty
// pieces are skipped and later ones move up, so only trailing values may be left out.
bool TTranscodeThread::RunBuiltInCommand(const AnsiString& command) {
    std::vector<AnsiString> pieces;
    std::size_t at = sizeof kBuiltInPrefix - 1;
    while (at <= command.size()) {
        std::size_t end = command.find(',', at);
        if (end == std::string::npos) end = command.size();
        if (end > at) pieces.emplace_back(command.substr(at, end - at));
        at = end + 1;
    }
    const AnsiString name = pieces.empty() ? AnsiString() : pieces[0];
    if (name != "ExtractMp3" && name != "EncodeMp3") {
        Log("不明なコマンドです。: %s", name);
        return false;
    }
    AnsiString bitrate = pieces.size() > 1 ? pieces[1] : AnsiString();
    AnsiString samplingRate = pieces.size() > 2 ? pieces[2] : AnsiString();
    // Values missing from the command come from the settings. With two pieces the command's bit
    // rate stays and only the sampling rate is filled in.
    if (pieces.size() < 3) {
        ReadAudioSettings();
        if (pieces.size() < 2) bitrate = Mp3Bitrate;
        samplingRate = Mp3SamplingRate;
    }
    return ExtractMp3(name == "EncodeMp3", bitrate, samplingRate);
}

// Extraction copies the audio out of an FLV file without encoding it again. If that raises an
// Exception, the error is logged and the method goes on to re-encode, so false comes only from the
// ffmpeg run. Without a work folder both ways write the same path, and -y lets ffmpeg replace what
// a failed extraction left.
bool TTranscodeThread::ExtractMp3(bool reencode, const AnsiString& bitrate, const AnsiString& samplingRate) {
    if (!reencode) {
        Log("MP3を抽出します...");
        // Into the output folder even with a work folder: nothing else is made, so nothing to copy.
        const AnsiString target = IncludeTrailingPathDelimiter(OutputFolder) + OutputName + ".mp3";
        try {
            TFlvReader reader;
            reader.OnProgress = [this](std::int64_t done, std::int64_t total) { ReportProgress(done, total); };
            reader.Open(InputFile);
            reader.ExtractMp3(target);
            return true;
        } catch (const Exception& e) {
            Log("エラー: %s", e.Message);
        }
    }
    Log("MP3に再変換します...");
    return RunCommand(MakeEncodeMp3Command(bitrate, samplingRate));
}

bool TTranscodeThread::RunCommand(const AnsiString& command) { return RunCommand(ExpandPlaceholders(command)); }

bool TTranscodeThread::RunCommand(const TConverterCommand& command) {
    LogText(command.Text + "\r\n");
    // The value reported for a command with no arguments, where Start is not called and sets no
    // error.
    int error = ENOENT;
    const std::unique_ptr<platform::ChildProcess> converter =
        command.Arguments.empty() ? nullptr
                                  : platform::ChildProcess::Start(command.Arguments, platform::ProgramFolder(), error);
    if (!converter) {
        Log("コマンド実行でエラーが発生しました。\nエラー: %s", SysErrorMessage(error));
        return false;
    }
    {
        // From here on Stop can end the converter through this pointer. The flag is reset with it,
        // so a stop is tied to this process only.
        std::lock_guard lock(ProcessMutex);
        Process = converter.get();
        ProcessTakenByStop = false;
    }
    const bool result = ReadConverterOutput(*converter);
    std::lock_guard lock(ProcessMutex);
    // Cleared before `converter` is destroyed on return, so Stop cannot reach a process object
    // that is gone.
    Process = nullptr;
    return result;
}

// Reads until the output ends or the thread is terminated, and reports whether the converter ended
// well, which means within the wait and with exit code 0. Leaving the loop through Terminated
// keeps the result true.
bool TTranscodeThread::ReadConverterOutput(platform::ChildProcess& converter) {
    std::string buffer(kReadBytes, '\0');
    std::string pending;
    std::uint32_t lastCut = 0;
    bool result = true;
    while (!Terminated()) {
        const int count = converter.ReadOutput(buffer.data(), static_cast<int>(kReadBytes));
        // End of output or a failed read. The process may still be running, so it gets
        // ConverterEndWaitMs to finish before it is ended by force and counted as failed.
        if (count <= 0) {
            const bool ended = converter.Wait(ConverterEndWaitMs);
            // Taken after the wait, so that Stop is not blocked while the converter finishes.
            std::lock_guard lock(ProcessMutex);
            // A converter ended by Stop counts as ended well: the task judges a stop by its state.
            if (!ProcessTakenByStop) {
                if (!ended) converter.Terminate(-1);
                result = ended && converter.ExitCode() == 0;
            }
            break;
        }
        // strnlen drops what follows a NUL within a chunk: from "ab", NUL, "cd" only "ab" is kept.
        pending.append(buffer.data(), strnlen(buffer.data(), static_cast<std::size_t>(count)));
        const std::uint32_t now = platform::GetClock().TickCount();
        if (now - lastCut > kLineCutIntervalMs) {
            lastCut = now;
            // Only what has been cut into lines is removed; the rest waits for the next chunk to
            // complete it.
            pending.erase(0, SplitOutputLines(pending));
        }
    }
    // Logs what the interval had held back when the loop ended.
    if (!pending.empty()) SplitOutputLines(pending);
    return result;
}

std::size_t TTranscodeThread::SplitOutputLines(const std::string& pending) {
    return CutOutputLines(pending, [this](const std::string& line) { LogText(AnsiString(line)); });
}

// Does nothing when no converter is running. Otherwise the process is ended first and the thread
// is told to terminate only if that worked. The flag is set under the same lock the reader takes
// before judging the exit code, so a converter ended here is not reported as failed.
void TTranscodeThread::Stop() {
    {
        std::lock_guard lock(ProcessMutex);
        if (!Process) return;
        if (Process->Terminate(-1)) {
            Process = nullptr;
            ProcessTakenByStop = true;
            Terminate();
            return;
        }
    }
    // Shown after the lock is released, so the run can go on while the box is open.
    platform::ShowMessageBox("プロセスを終了できません。", "orbitClip3", platform::MB_OK | platform::MB_ICONERROR);
}

bool TTranscodeThread::CheckDestinationFreeSpace(const AnsiString& workFolder, const AnsiString& outputFolder) {
    for (;;) {
        // Measured anew in each round, as is the free space, because the user may have made room
        // or changed the disk before choosing retry.
        const std::uint64_t needed = GetFolderSize(workFolder);
        if (FreeBytesOf(outputFolder) >= needed) return true;
        const std::string text = platform::Format(
            "ドライブ '%s' の容量が不足しています。最低 %s バイトの空き容量が必要です。\n"
            "新しいディスクを挿入するか、空き容量を確保してください。",
            platform::MountPointOf(outputFolder), InsertThousandsSeparators(AnsiString(std::to_string(needed))));
        // Cancel is the starting value, so the loop ends unless the box really answers retry.
        int answer = platform::IDCANCEL;
        Synchronize([&] {
            answer = platform::ShowMessageBox(text, "空き容量が不足しています",
                                              platform::MB_RETRYCANCEL | platform::MB_ICONWARNING);
        });
        if (answer != platform::IDRETRY) return false;
    }
}

std::uint64_t TTranscodeThread::FreeBytesOf(const AnsiString& folder) {
    // Unknown free space counts as 0, so only a work folder of size 0 passes the check.
    return platform::FreeBytesForCaller(folder).value_or(0);
}

// Copies the files at the top of the work folder and keeps results of one base name together. If
// "A1.mp4" is taken and becomes, say, "A1(1).mp4", a following "A1.txt" is copied as "A1(1).txt".
// The first failed copy returns false, and Run then deletes what CopiedFiles lists.
bool TTranscodeThread::CopyWorkFilesTo(const AnsiString& targetFolder) {
    const AnsiString folder = IncludeTrailingPathDelimiter(targetFolder);
    // A base name whose first result collided, and the free name all its results take.
    std::map<AnsiString, AnsiString> replacements;
    for (const platform::FoundFile& entry : platform::FindFiles(WorkFolder + "*.*")) {
        if (entry.IsDirectory) continue;
        const AnsiString source = WorkFolder + entry.Name;
        AnsiString target = folder + entry.Name;
        const AnsiString key = ExtractFileBaseNameA(target);
        if (const auto replacement = replacements.find(key); replacement != replacements.end()) {
            target = folder + replacement->second + ExtractFileExt(target);
        } else if (FileExistsA(target)) {
            target = MakeUniqueFileNameA(target);
            replacements[key] = ExtractFileBaseNameA(target);
        }
        ReportProgress(1, 1);
        if (!ShellCopyFile(source, target)) {
            Log("'%s'にファイルをコピー出来ません。 ", folder);
            return false;
        }
        // Recorded under the final name and only after success, so a clean-up removes just the
        // files this run has put there.
        CopiedFiles.push_back(target);
    }
    return true;
}

bool TTranscodeThread::ShellCopyFile(const AnsiString& source, const AnsiString& target) {
    return ShellFileOperationA(source, target, FO_COPY, kCopyFlags);
}

void TTranscodeThread::DeleteOutputFiles() {
    const AnsiString& outputFile = PlaceholderValues[phOutputFile];
    // Empty when the run failed before PreparePlaceholders; without this check the paths would
    // consist of an extension alone.
    if (outputFile.empty()) return;
    for (const AnsiString& extension : CollectOutputExtensions()) {
        const AnsiString path = outputFile + extension;
        LogText(path);
        ShellDeleteFileA(path, kDeleteFlags);
    }
}

void TTranscodeThread::DeleteCopiedFiles() {
    for (const AnsiString& path : CopiedFiles) ShellDeleteFileA(path, kDeleteFlags);
    CopiedFiles.clear();
}

void TTranscodeThread::LogText(const AnsiString& text) {
    // The handler is tested on this thread and called on the main thread, so it has to be set
    // before the thread starts.
    if (OnOutput) Synchronize([&] { OnOutput(text); });
}

void TTranscodeThread::ReportProgress(std::int64_t done, std::int64_t total) {
    if (OnProgress) Synchronize([&] { OnProgress(done, total); });
}

void TTranscodeThread::ReadAudioSettings() {
    // The settings are read on the main thread and copied into members, so this thread never
    // touches the shared configuration itself.
    Synchronize([this] {
        const TAppConfig::TAudioEncode& settings = GetConfigManager()->Config.AudioEncode;
        Mp3Bitrate = settings.Mp3Bitrate;
        Mp3SamplingRate = settings.Mp3SamplingRate;
    });
}
