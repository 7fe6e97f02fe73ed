/*
 * Checks how a converter command with placeholders such as <%InputFile%> turns into the arguments
 * of a program. Prepare writes an input file with a known time, gives a TTranscodeThread its work
 * folder and output name, and has it work out the placeholder values; the tests then call the
 * expansion directly and never run a conversion. An expanded command holds a list of arguments and
 * a text, and splitting the text must give the same list. The last test needs no preparation, as
 * it only reads output extensions from the commands.
 */
#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tasks/TranscodeThread.h"
#include "platform/process/CommandLine.h"
#include "platform/process/ProcessorCount.h"
#include "platform/process/ProgramPath.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScratchFolder.h"

namespace {

using Args = std::vector<std::string>;

constexpr char kOutputName[] = "0f8fad5b-d9cb-469f-a165-70867728950e";
// The space shows whether a quoted path to the program stays one argument.
constexpr char kProgramFolder[] = "/opt/orbit Clip";
// 2015-02-01 00:30:05 UTC.
constexpr time_t kInputTime = 1422750605;

class TranscodeThreadPlaceholderTest : public ::testing::Test {
protected:
    TranscodeThreadPlaceholderTest() { platform::SetProgramFolderForTesting(kProgramFolder); }
    ~TranscodeThreadPlaceholderTest() override { platform::SetProgramFolderForTesting(""); }

    // A thread for an input file of that name in a folder of its own, prepared for its run.
    std::unique_ptr<TTranscodeThread> Prepare(const std::string& inputName, bool useWorkFolder = false) {
        // The dot in the folder name is a trap: searching the whole path of a file named clip for
        // its last dot would find one here, though the file has no extension.
        std::filesystem::create_directories(scratch / "in.dir");
        TEncodeTask task;
        task.InputFile = scratch / ("in.dir/" + inputName);
        WriteTextFile(task.InputFile, "flv");
        // Access and modification time get the same fixed value, so the expected timestamp does
        // not depend on when the test runs.
        const timespec times[2] = {{kInputTime, 0}, {kInputTime, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, task.InputFile.c_str(), times, 0), 0);
        task.OutputFolder = scratch / "out";
        task.UseWorkFolder = useWorkFolder;
        auto thread = std::make_unique<TTranscodeThread>(true, task);
        // Folder and name are set before PreparePlaceholders, since the output values are built
        // from them.
        thread->WorkFolder = scratch / "TEMP0000/";
        thread->OutputName = kOutputName;
        thread->PreparePlaceholders();
        return thread;
    }

    ManualClock clock;
    ScratchFolder scratch;
};

TEST_F(TranscodeThreadPlaceholderTest, EachPlaceholderAndItsValue) {
    const auto prepared = Prepare("clip.flv");
    const TTranscodeThread& thread = *prepared;
    const std::string input = scratch / "in.dir/clip.flv";
    const std::string cores = std::to_string(platform::ProcessorCount());
    struct Case {
        const char* command;
        Args args;
    };
    // Placeholder names match in any case, and InputFileBase keeps the extension. With an empty
    // title, an unquoted placeholder standing alone vanishes, a quoted one leaves an empty
    // argument, and title=<%Title%> leaves "title=". Unknown names and unclosed placeholders stay
    // as written; RandomNumber10 is one of them, because the digits go from 1 to 9.
    const Case cases[] = {
        {R"("<%AppPath%>/ffmpeg/ffmpeg" -y -i "<%InputFile%>" "<%OutputFile%>.mp4")",
         {"/opt/orbit Clip/ffmpeg/ffmpeg", "-y", "-i", input, scratch / "out/" + kOutputName + ".mp4"}},
        {R"(p "<%inputfile%>" <%INPUTFILEPATH%> <%InputFileBase%> <%InputFileExt%>)",
         {"p", input, scratch / "in.dir/", "clip.flv", ".flv"}},
        {"p <%OutputPath%> <%OutputFile%>", {"p", scratch / "out", scratch / "out/" + kOutputName}},
        {"p -timestamp \"<%TimeStamp%>\"", {"p", "-timestamp", "2015-02-01 00:30:05"}},
        {"p -threads <%CoreCount%>", {"p", "-threads", cores}},
        {"p <%Title%> \"<%Title%>\" title=<%Title%> <%Title%><%Title%>", {"p", "", "title="}},
        {"p <%Unknown%> <%RandomNumber10%> <%AppPath% <%",
         {"p", "<%Unknown%>", "<%RandomNumber10%>", "<%AppPath%", "<%"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const TConverterCommand command = thread.ExpandPlaceholders(c.command);
        EXPECT_EQ(command.Arguments, c.args) << c.command;
        // The text needs its own quoting to get through the split unchanged, above all for the
        // folder with a space and the empty argument.
        EXPECT_EQ(platform::SplitCommandLine(command.Text), c.args) << command.Text;
    }
}

TEST_F(TranscodeThreadPlaceholderTest, InputNamesWithoutExtensionAndWorkFolders) {
    const auto preparedPlain = Prepare("clip", true);
    const TTranscodeThread& plain = *preparedPlain;
    // The extension is empty and unquoted, so its argument drops out and only two remain.
    EXPECT_EQ(plain.ExpandPlaceholders("p <%InputFileExt%> <%InputFileBase%>").Arguments, (Args{"p", "clip"}))
        << "the dot of the folder name does not count";
    // With the work folder in use, the output goes there and not to OutputFolder. The path keeps
    // the closing slash that WorkFolder was given.
    EXPECT_EQ(plain.ExpandPlaceholders("p <%OutputFile%>.mp3 <%OutputPath%>").Arguments,
              (Args{"p", scratch / "TEMP0000/" + kOutputName + ".mp3", scratch / "TEMP0000/"}));
}

TEST_F(TranscodeThreadPlaceholderTest, AMissingInputTakesTheLocalTimeNow) {
    // Built by hand, because Prepare would create the input file. With no file to take the time
    // from, the timestamp comes from the manual clock, in local time: 09:30:05, where the file's
    // time would have given 00:30:05 in UTC.
    TEncodeTask task;
    task.InputFile = scratch / "missing.flv";
    task.OutputFolder = scratch.path();
    TTranscodeThread thread(true, task);
    thread.PreparePlaceholders();
    EXPECT_EQ(thread.ExpandPlaceholders("p \"<%TimeStamp%>\"").Arguments, (Args{"p", "2015-02-01 09:30:05"}));
}

TEST_F(TranscodeThreadPlaceholderTest, RandomNumbersHaveTheirDigitsAndStayForTheRun) {
    const auto prepared = Prepare("clip.flv");
    const TTranscodeThread& thread = *prepared;
    std::string command = "p";
    // Asks for one number of each length, so the argument at index d must have exactly d digits;
    // index 0 is the program.
    for (int d = 1; d <= 9; ++d) command += " <%RandomNumber" + std::to_string(d) + "%>";
    const Args first = thread.ExpandPlaceholders(command).Arguments;
    ASSERT_EQ(first.size(), 10u);
    for (std::size_t d = 1; d <= 9; ++d) {
        EXPECT_EQ(first[d].size(), d);
        EXPECT_EQ(first[d].find_first_not_of("0123456789"), std::string::npos) << first[d];
    }
    // The numbers are fixed during preparation, so expanding again repeats them and several
    // commands of one run can name the same file.
    EXPECT_EQ(thread.ExpandPlaceholders(command).Arguments, first);

    // Seeded with the time in seconds: the same second gives the same numbers, another second
    // others.
    EXPECT_EQ(Prepare("clip.flv")->ExpandPlaceholders(command).Arguments, first);
    // Only a newly prepared thread sees the changed clock. All nine numbers are compared together,
    // since a single short one could turn out the same by chance.
    clock.utc.Second += 1;
    EXPECT_NE(Prepare("clip.flv")->ExpandPlaceholders(command).Arguments, first);
}

// Names come from outside: whatever they hold stays inside the one argument it was put in.
TEST_F(TranscodeThreadPlaceholderTest, ValuesCannotAddOrSplitArguments) {
    // The names hold quotes, spaces, a backslash before a quote, a leading dash, a whole
    // placeholder and a stray closing mark. An inserted value must not be searched for
    // placeholders again, or the third name would turn into the output path.
    const char* const names[] = {
        "a\"b.flv", "a b.flv", "<%OutputFile%>.flv", "-y.flv", "a\\\" -f null x\\.flv", "\"\" x \"\".flv", "%>.flv",
    };
    // InputFileBase stands without quotes on purpose. A name with spaces stays one argument only
    // if the command is split before the values are put in.
    const char command[] =
        R"("<%AppPath%>/ffmpeg/ffmpeg" -y -i "<%InputFile%>" -metadata title=<%InputFileBase%> "<%OutputFile%>.mp4")";
    for (const char* name : names) {
        const auto prepared = Prepare(name);
        const TTranscodeThread& thread = *prepared;
        const TConverterCommand expanded = thread.ExpandPlaceholders(command);
        // Seven arguments for every name, with the name itself unchanged in the fourth and sixth.
        const Args expected = {"/opt/orbit Clip/ffmpeg/ffmpeg",
                               "-y",
                               "-i",
                               scratch / "in.dir/" + name,
                               "-metadata",
                               std::string("title=") + name,
                               scratch / "out/" + kOutputName + ".mp4"};
        EXPECT_EQ(expanded.Arguments, expected) << name;
        EXPECT_EQ(platform::SplitCommandLine(expanded.Text), expected) << expanded.Text;
    }
}

TEST_F(TranscodeThreadPlaceholderTest, TheMp3EncodingCommand) {
    // Quotes and a placeholder in the name show that this command, put together from separate
    // arguments, leaves the input path as it is.
    const auto prepared = Prepare("a \"b\" <%Title%>.flv");
    const TTranscodeThread& thread = *prepared;
    const TConverterCommand command = thread.MakeEncodeMp3Command("192k", "44100");
    const Args expected = {
        "/opt/orbit Clip/ffmpeg/ffmpeg",
        "-y",
        "-i",
        scratch / "in.dir/a \"b\" <%Title%>.flv",
        "-timestamp",
        "2015-02-01 00:30:05",
        "-vn",
        "-acodec",
        "libmp3lame",
        "-ac",
        "2",
        "-ar",
        "44100",
        "-ab",
        "192k",
        "-threads",
        std::to_string(platform::ProcessorCount()),
        scratch / "out/" + kOutputName + ".mp3",
    };
    EXPECT_EQ(command.Arguments, expected);
    EXPECT_EQ(platform::SplitCommandLine(command.Text), expected);

    // Settings that hold a space or look like an option. Index 12 is the value after -ar and index
    // 14 the one after -ab, so both must still be in their places.
    const Args odd = thread.MakeEncodeMp3Command("128 k", "-y").Arguments;
    EXPECT_EQ(odd[12], "-y");
    EXPECT_EQ(odd[14], "128 k") << "settings stay one argument each";
}

TEST(TranscodeThreadOutputExtensionsTest, TheExtensionRightAfterTheOutputPlaceholder) {
    struct Case {
        std::vector<AnsiString> commands;
        std::vector<AnsiString> extensions;
    };
    // An extension counts only if its dot directly follows the placeholder, and it ends before the
    // next dot, quote or space: .tar.gz gives .tar, and a lone dot gives nothing. Each command
    // adds at most its first one, with its case kept. Custom:ExtractMp3 adds none, and repeated
    // extensions stay in the order of the commands.
    const Case cases[] = {
        {{"ff -i \"<%InputFile%>\" \"<%OutputFile%>.mp4\""}, {".mp4"}},
        {{"ff \"<%OutputFile%>\""}, {}},
        {{"ff \"<%OutputFile%>.\""}, {}},
        {{"ff <%OutputFile%>_x.mp4"}, {}},
        {{"ff <%OutputFile%>.mp4 <%OutputFile%>.jpg"}, {".mp4"}},
        {{"ff <%OutputFile%>.tar.gz"}, {".tar"}},
        {{"ff <%outputfile%>.M4A"}, {".M4A"}},
        {{"a <%OutputFile%>.mp4", "Custom:ExtractMp3", "b <%OutputFile%>.avi", "c <%OutputFile%>.mp4"},
         {".mp4", ".avi", ".mp4"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        TEncodeTask task;
        task.Commands = c.commands;
        EXPECT_EQ(TTranscodeThread(true, task).CollectOutputExtensions(), c.extensions)
            << (c.commands.empty() ? "" : c.commands[0]);
    }
}

}  // namespace
