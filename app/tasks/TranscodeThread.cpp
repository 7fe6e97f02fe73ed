#include "app/tasks/TranscodeThread.h"

#include <boost/regex.hpp>
#include <string_view>
#include <utility>

#include "platform/crt/Rand.h"
#include "platform/fs/FindFiles.h"
#include "platform/process/CommandLine.h"
#include "platform/process/ProcessorCount.h"
#include "platform/process/ProgramPath.h"
#include "platform/text/Format.h"
#include "platform/time/Clock.h"
#include "platform/time/FileTime.h"
#include "platform/time/UnixTime.h"
#include "platform/vcl/PathUtils.h"
#include "platform/vcl/SysUtils.h"

namespace {

constexpr std::string_view kPlaceholderNames[kPlaceholderCount] = {
    "<%AppPath%>",    "<%InputFile%>",  "<%InputFilePath%>", "<%InputFileBase%>", "<%InputFileExt%>",
    "<%OutputFile%>", "<%OutputPath%>", "<%TimeStamp%>",     "<%Title%>",         "<%CoreCount%>",
};

// A placeholder's text and its value for this run.
using Substitution = std::pair<std::string, std::string_view>;

// One left-to-right pass: each placeholder found is replaced, and the scan goes on after it, so
// what a value holds is never looked at.
std::string ExpandArgument(std::string_view text, const std::vector<Substitution>& substitutions) {
    std::string expanded;
    for (std::size_t at = 0; at < text.size();) {
        const Substitution* found = nullptr;
        if (text.compare(at, 2, "<%") == 0) {
            for (const Substitution& substitution : substitutions) {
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

AnsiString FormatTimeStamp(const platform::SystemTime& time) {
    return AnsiString(platform::Format("%04d-%02d-%02d %02d:%02d:%02d", time.Year, time.Month, time.Day, time.Hour,
                                       time.Minute, time.Second));
}

}  // namespace

TTranscodeThread::TTranscodeThread(const TEncodeTask& task)
    : InputFile(task.InputFile),
      OutputFolder(task.OutputFolder),
      FormatName(task.FormatName),
      UseWorkFolder(task.UseWorkFolder),
      DeleteInput(task.DeleteInput),
      Commands(task.Commands) {}

void TTranscodeThread::PreparePlaceholders() {
    PlaceholderValues[phAppPath] = AnsiString(platform::ProgramFolder());
    PlaceholderValues[phInputFile] = InputFile;
    PlaceholderValues[phInputFilePath] = ExtractFilePath(InputFile);
    PlaceholderValues[phInputFileBase] = ExtractFileName(InputFile);
    PlaceholderValues[phInputFileExt] = ExtractFileExt(InputFile);
    const AnsiString& target = UseWorkFolder ? WorkFolder : OutputFolder;
    PlaceholderValues[phOutputFile] = IncludeTrailingPathDelimiter(target) + OutputName;
    PlaceholderValues[phOutputPath] = target;
    // The time as the file system keeps it, in UTC.
    const auto input = platform::FindFile(InputFile);
    PlaceholderValues[phTimeStamp] = FormatTimeStamp(input ? platform::FileTimeToSystemTime(input->LastWriteTime)
                                                           : platform::GetClock().LocalNow());
    PlaceholderValues[phTitle].clear();
    PlaceholderValues[phCoreCount] = AnsiString(platform::Format("%u", platform::ProcessorCount()));
    MakeRandomNumbers();
}

void TTranscodeThread::MakeRandomNumbers() {
    platform::CrtSrand(static_cast<unsigned>(platform::UnixTimeNow()));
    for (std::size_t d = 1; d <= RandomNumbers.size(); ++d) {
        AnsiString digits;
        // The generator yields 0 to 32767, so each digit is 0 to 9.
        for (std::size_t i = 0; i < d; ++i) digits += static_cast<char>('0' + platform::CrtRand() * 10 / 32768);
        RandomNumbers[d - 1] = digits;
    }
}

TConverterCommand TTranscodeThread::ExpandArguments(const std::vector<platform::CommandLineArgument>& arguments) const {
    std::vector<Substitution> substitutions;
    for (int i = 0; i < kPlaceholderCount; ++i) {
        substitutions.emplace_back(std::string(kPlaceholderNames[i]), PlaceholderValues[i]);
    }
    for (std::size_t d = 1; d <= RandomNumbers.size(); ++d) {
        substitutions.emplace_back(platform::Format("<%%RandomNumber%d%%>", d), RandomNumbers[d - 1]);
    }

    TConverterCommand expanded;
    for (const platform::CommandLineArgument& argument : arguments) {
        std::string text = ExpandArgument(argument.Text, substitutions);
        if (text.empty() && !argument.Quoted) continue;
        expanded.Arguments.push_back(std::move(text));
    }
    expanded.Text = AnsiString(platform::JoinCommandLine(expanded.Arguments));
    return expanded;
}

TConverterCommand TTranscodeThread::ExpandPlaceholders(const AnsiString& command) const {
    return ExpandArguments(platform::SplitCommandLineArguments(command));
}

TConverterCommand TTranscodeThread::MakeEncodeMp3Command(const AnsiString& bitrate,
                                                         const AnsiString& samplingRate) const {
    // Quoted: the parts that hold paths and the time.
    return ExpandArguments({
        {"<%AppPath%>/ffmpeg/ffmpeg", true}, {"-y", false}, {"-i", false}, {"<%InputFile%>", true},
        {"-timestamp", false}, {"<%TimeStamp%>", true}, {"-vn", false}, {"-acodec", false},
        {"libmp3lame", false}, {"-ac", false}, {"2", false}, {"-ar", false}, {samplingRate, false},
        {"-ab", false}, {bitrate, false}, {"-threads", false}, {"<%CoreCount%>", false},
        {"<%OutputFile%>.mp3", true},
    });
}

std::vector<AnsiString> TTranscodeThread::CollectOutputExtensions() const {
    // Placeholders are found without regard to case, and so is this one.
    static const boost::regex outputExtension(R"(<%OutputFile%>(\.[[:alnum:]]+))", boost::regex::icase);
    std::vector<AnsiString> extensions;
    for (const AnsiString& command : Commands) {
        boost::smatch match;
        if (boost::regex_search(command, match, outputExtension)) extensions.emplace_back(match[1].str());
    }
    return extensions;
}
