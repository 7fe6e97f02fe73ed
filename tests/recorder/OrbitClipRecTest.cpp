#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include "app/foundation/MutexNames.h"
#include "platform/ipc/NamedMutex.h"
#include "tests/recorder/Utf16Le.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/ScratchFolder.h"

// The recorder as the main program runs it: a process with arguments, an exit code and output.
namespace {

ProgramResult Recorder(std::vector<std::string> args) {
    args.insert(args.begin(), ORBITCLIPREC);
    return RunProgram(args);
}

const std::string kNico = "http://live.nicovideo.jp/watch/lv1";
const std::string kBadUrl = "指定されたURLが正しくありません。";
const std::string kUnsupported = "指定されたサイトには対応していません。";
const std::string kNoFolder = "出力ディレクトリを作成出来ません。";

TEST(OrbitClipRecGateTest, EndsSilentlyWithoutTheMainProgram) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {}, {kNico}, {"--bogus"}}) {
        const ProgramResult run = Recorder(args);
        EXPECT_EQ(run.exitCode, 255);
        EXPECT_EQ(run.output, "");
    }
}

// The main program's lock, held by the test.
class OrbitClipRecTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mainProgram); }

    std::unique_ptr<platform::NamedMutex> mainProgram = platform::NamedMutex::Create(mutexnames::kMainApp);
    std::string root = std::getenv("TMPDIR");
};

TEST_F(OrbitClipRecTest, PrintsTheUsage) {
    const std::string usage = ReadTextFile(USAGE_GOLDEN);
    ASSERT_FALSE(usage.empty());
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--help"}, {"--help", kNico}, {"-U", "-D", "/x"}}) {
        const ProgramResult run = Recorder(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, usage);
    }
}

TEST_F(OrbitClipRecTest, BadOptionsGiveTheLibrarysMessage) {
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
    const std::pair<std::string, std::string> cases[] = {
        {"no url", kBadUrl},
        {"http://LIVE.NICOVIDEO.JP/watch/lv1", kUnsupported},
        {"http://lumicast.tv/channel/x", kUnsupported},
        {"http://www.nicovideo.jp/watch/sm9", kUnsupported},
        {kNico, ""},
        {"https://live.nicovideo.jp:8080/other?q", ""},  // port, scheme, path and query play no part
        {"http://www.lumicast.tv/channel/x", ""},
    };
    for (const auto& [url, message] : cases) {
        const ProgramResult run = Recorder({url});
        EXPECT_EQ(run.exitCode, message.empty() ? 0 : 1) << url;
        EXPECT_EQ(run.output, message.empty() ? "" : message + "\n") << url;
    }
}

TEST_F(OrbitClipRecTest, MakesTheOutputFolder) {
    std::ofstream(root + "/file") << "x";
    const std::pair<std::string, int> cases[] = {
        {root + "/file/below", 2},
        {root + "/file", 2},
        {"relative/folder", 2},
        {root + "/rec/\xE9\x8C\xB2\xE7\x94\xBB/", 0},
        {root + "/rec/not\xFF\x80utf-8", 0},
    };
    for (const auto& [folder, code] : cases) {
        const ProgramResult run = Recorder({"--output-dir", folder, kNico});
        EXPECT_EQ(run.exitCode, code) << folder;
        EXPECT_EQ(run.output, code ? kNoFolder + "\n" : "") << folder;
    }
    struct stat st{};
    EXPECT_EQ(stat((root + "/rec/\xE9\x8C\xB2\xE7\x94\xBB").c_str(), &st), 0);
    EXPECT_EQ(stat((root + "/rec/not\xFF\x80utf-8").c_str(), &st), 0) << "the folder's bytes as given";
}

TEST_F(OrbitClipRecTest, UnicodeLogLinesAreUtf16LeWithCrLf) {
    std::ofstream(root + "/file") << "x";
    const ProgramResult run = Recorder({"--unicode-log", "ftp://example.com/"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, Utf16Le(u"指定されたサイトには対応していません。\r\n"));
    EXPECT_EQ(Recorder({"-U", "-D", root + "/file/x", kNico}).output, Utf16Le(u"出力ディレクトリを作成出来ません。\r\n"));
}

}  // namespace
