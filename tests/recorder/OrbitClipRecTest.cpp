/*
 * Checks the recorder's command line from outside: each test runs the built program to its end and
 * compares exit code and complete output. One test runs it without the main program's mutex; the
 * others hold the mutex through the fixture, which also keeps the sites unreachable. A run that
 * gets as far as the site therefore ends with a known message and 255, and the tests use that to
 * tell that the earlier checks were passed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <fstream>

#include "common/MutexNames.h"
#include "platform/ipc/NamedMutex.h"
#include "tests/recorder/Utf16Le.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ScratchFolder.h"

// The recorder as the main program runs it: a process with arguments, an exit code and output.
namespace {

// The list is taken by value, so the program's path can be put in front without touching the
// caller's arguments.
ProgramResult Recorder(std::vector<std::string> args) {
    args.insert(args.begin(), ORBITCLIPREC);
    return RunProgram(args);
}

const std::string kNico = "http://live.nicovideo.jp/watch/lv1";
const std::string kBadUrl = "指定されたURLが正しくありません。";
const std::string kUnsupported = "指定されたサイトには対応していません。";
const std::string kNoFolder = "出力ディレクトリを作成出来ません。";

TEST(OrbitClipRecGateTest, EndsSilentlyWithoutTheMainProgram) {
    // Holds for good and bad arguments alike: "--bogus" prints no option message and an empty list
    // no usage, so the mutex is looked at before either is reported. The test needs a machine on
    // which nothing else holds that mutex.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {}, {kNico}, {"--bogus"}}) {
        const ProgramResult run = Recorder(args);
        EXPECT_EQ(run.exitCode, 255);
        EXPECT_EQ(run.output, "");
    }
}

// The main program's lock, held by the test.
class OrbitClipRecTest : public ::testing::Test {
protected:
    // Without the mutex, runs would end with 255 and no output, and cases that expect 255 would
    // match on the exit code alone.
    void SetUp() override { ASSERT_TRUE(mainProgram); }

    std::unique_ptr<platform::NamedMutex> mainProgram = platform::NamedMutex::Create(mutexnames::kMainApp);
    // TMPDIR has to be set, since a std::string cannot be made from the null pointer getenv
    // returns otherwise.
    std::string root = std::getenv("TMPDIR");
    HostOverrideScope nowhere{{}};  // the sites cannot be reached
};

// What the recorder writes when it met the site of `url` and could not reach it.
std::string Unreachable(const std::string& url) {
    return "ダウンロードを開始します。\nURL: " + url + "\nCould not open URL.\n";
}

TEST_F(OrbitClipRecTest, PrintsTheUsage) {
    const std::string usage = ReadTextFile(USAGE_GOLDEN);
    ASSERT_FALSE(usage.empty());
    // Usage is the answer to "--help", even next to a URL, and to any of these calls without a
    // URL, even with valid options. It counts as success, hence exit code 0.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{}, {"--help"}, {"--help", kNico}, {"-U", "-D", "/x"}}) {
        const ProgramResult run = Recorder(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, usage);
    }
}

TEST_F(OrbitClipRecTest, BadOptionsGiveTheLibrarysMessage) {
    // The texts are those of Boost.Program_options, compared in full, so a library that words them
    // differently would fail this test.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--bogus"}, "unrecognised option '--bogus'\n"},
        {{kNico, kNico}, "too many positional options have been specified on the command line\n"},
        {{"--retire-time", "x", kNico}, "the argument ('x') for option '--retire-time' is invalid\n"},
        {{"-D"}, "the required argument for option '--output-dir' is missing\n"},
    };
    for (const auto& [args, message] : cases) {
        const ProgramResult run = Recorder(args);
        EXPECT_EQ(run.exitCode, 255);
        EXPECT_EQ(run.output, message);
    }
}

TEST_F(OrbitClipRecTest, ChecksTheUrlAndTheSite) {
    struct Case {
        std::string url, output;
        int exitCode;
    };
    const Case cases[] = {
        {"no url", kBadUrl + "\n", 1},
        {"http://LIVE.NICOVIDEO.JP/watch/lv1", kUnsupported + "\n", 1},
        {"http://lumicast.tv/channel/x", kUnsupported + "\n", 1},
        {"http://www.nicovideo.jp/watch/sm9", kUnsupported + "\n", 1},
        // The site's client meets them: port, scheme, path and query play no part in the choice.
        {kNico, Unreachable(kNico), 255},
        {"https://live.nicovideo.jp:8080/other?q", "Invalid live_id string.\n", 255},
        {"http://www.lumicast.tv/channel/x", Unreachable("http://www.lumicast.tv/channel/x"), 255},
    };
    for (const Case& c : cases) {
        const ProgramResult run = Recorder({c.url});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.url;
        EXPECT_EQ(run.output, c.output) << c.url;
    }
}

TEST_F(OrbitClipRecTest, MakesTheOutputFolder) {
    // A plain file in the way, so that no folder can be made at its path or below it.
    std::ofstream(root + "/file") << "x";
    // A folder that is made lets the recorder go on to the site.
    const std::pair<std::string, bool> cases[] = {
        {root + "/file/below", false},
        {root + "/file", false},
        {"relative/folder", false},
        {root + "/rec/\xE9\x8C\xB2\xE7\x94\xBB/", true},
        {root + "/rec/not\xFF\x80utf-8", true},
    };
    // Exit code 2 stands for the folder alone, so the two outcomes cannot be confused. The folders
    // that succeed lie below "rec", which does not exist at first, so missing parents are made
    // too; a relative path is refused.
    for (const auto& [folder, made] : cases) {
        const ProgramResult run = Recorder({"--output-dir", folder, kNico});
        EXPECT_EQ(run.exitCode, made ? 255 : 2) << folder;
        EXPECT_EQ(run.output, made ? Unreachable(kNico) : kNoFolder + "\n") << folder;
    }
    struct stat st {};
    // The message alone would not prove that the folder was made under the right name, so it is
    // looked up by its exact bytes, including those that are not valid UTF-8.
    EXPECT_EQ(stat((root + "/rec/\xE9\x8C\xB2\xE7\x94\xBB").c_str(), &st), 0);
    EXPECT_EQ(stat((root + "/rec/not\xFF\x80utf-8").c_str(), &st), 0) << "the folder's bytes as given";
}

TEST_F(OrbitClipRecTest, UnicodeLogLinesAreUtf16LeWithCrLf) {
    std::ofstream(root + "/file") << "x";
    const ProgramResult run = Recorder({"--unicode-log", "ftp://example.com/"});
    EXPECT_EQ(run.exitCode, 1);
    // The comparison covers every byte, so a byte order mark at the start would fail it.
    EXPECT_EQ(run.output, Utf16Le(u"指定されたサイトには対応していません。\r\n"));
    // The same through the short options, and for a message that comes from the folder check.
    EXPECT_EQ(Recorder({"-U", "-D", root + "/file/x", kNico}).output,
              Utf16Le(u"出力ディレクトリを作成出来ません。\r\n"));
}

}  // namespace
