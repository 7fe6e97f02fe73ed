/*
 * Runs a small probe program through the A and W forms of RunProcessWithPipes and compares what it
 * prints. Together the tests fix how the command line is split, which folder the child starts in
 * and how a failed start is reported.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/foundation/ProcessWithPipes.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/Exception.h"
#include "tests/support/ChildOutput.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

const std::string kProbe = std::string("\"") + CHILD_PROBE + "\"";

TEST(ProcessWithPipesTest, TheCommandLineIsSplitNeverInterpreted) {
    const AnsiString line(kProbe + " args \"say \\\"hi\\\" $(id); `ls`\" plain");
    auto child = RunProcessWithPipesA(line, AnsiString());
    // The probe prints one argument per line; a shell would have run id and ls instead. Output is
    // read before Wait, since a child can block on a full pipe.
    EXPECT_EQ(ReadAllOutput(*child), "say \"hi\" $(id); `ls`\nplain\n");
    EXPECT_TRUE(child->Wait());
    EXPECT_EQ(child->ExitCode(), 0);
}

TEST(ProcessWithPipesTest, TheChildStartsInTheGivenOrTheCallersFolder) {
    ScratchFolder scratch;
    // The child reports its folder with links resolved, so the expected path must be canonical
    // too.
    const std::string folder = fs::canonical(scratch.path()).string();
    auto named = RunProcessWithPipesW(platform::Utf8ToWide(kProbe + " cwd"), platform::Utf8ToWide(folder));
    EXPECT_EQ(ReadAllOutput(*named), folder + "\n");
    auto inherited = RunProcessWithPipesA(AnsiString(kProbe + " cwd"), AnsiString());
    EXPECT_EQ(ReadAllOutput(*inherited), fs::current_path().string() + "\n");
}

TEST(ProcessWithPipesTest, AMissingProgramRaisesTheSystemText) {
    try {
        RunProcessWithPipesW(L"\"/no/such/orbitClipRec.exe\" --unicode-log", L"/");
        FAIL() << "started";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "No such file or directory");
    }
}

}  // namespace
