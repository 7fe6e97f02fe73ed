#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <thread>

#include "Version.h"
#include "tests/support/AdoptedProcesses.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

void WriteScript(const std::string& path, const std::string& body) {
    WriteTextFile(path, "#!/bin/sh\n" + body);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

// A copy of Setup with its keeper in a download folder with a blank in its name, built to start the fake pkexec
// at FAKE_PKEXEC: it writes its arguments one per line, then "pid <its pid>", and waits until the
// test releases it. It uses shell built-ins only, as PATH holds nothing (Setup never looks there).
class SetupTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(downloads);
        fs::copy_file(SETUP, setup);
        fs::copy_file(PROGRAM_KEEPER, downloads + "/ProgramKeeper");
        fs::create_directories(scratch / "bin");
        fs::create_directories(scratch / "elsewhere");
        fs::create_directories(fs::path(FAKE_PKEXEC).parent_path());
        ASSERT_EQ(mkfifo((scratch / "release").c_str(), 0600), 0);
        WriteScript(FAKE_PKEXEC, "for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > '" +
                                     scratch / "report.tmp" + "'\nprintf 'pid %s\\n' $$ >> '" + scratch / "report.tmp" +
                                     "'\nread line < '" + scratch / "release" + "'\n");
    }

    // Runs Setup from `folder` with its output into a file (a pipe would be held open by the
    // installer it starts); the exit code and what it wrote.
    std::pair<int, std::string> RunSetup(const std::string& program, const std::string& folder) {
        const ProgramResult run =
            RunProgram({"/bin/sh", "-c", "exec \"$0\" > \"$1\" 2>&1", program, scratch / "setup-output"}, 30s, folder);
        return {run.exitCode, ReadTextFile(scratch / "setup-output")};
    }

    // The fake's report once it is complete (there is no "mv" to make it appear whole): its
    // arguments, and its pid last.
    std::vector<std::string> Report() {
        for (int i = 0; i < 3000; ++i) {
            const std::vector<std::string> lines = Lines(ReadTextFile(scratch / "report.tmp"));
            if (!lines.empty() && lines.back().starts_with("pid ")) return lines;
            std::this_thread::sleep_for(10ms);
        }
        return {};
    }

    void Release() {
        const int fd = open((scratch / "release").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        close(fd);
    }

    void TearDown() override { fs::remove(FAKE_PKEXEC); }

    static std::string PackageName() {
        const ProgramResult architecture = RunProgram({"/usr/bin/dpkg", "--print-architecture"});
        return std::string("orbitclip3_") + ORBITCLIP_FILE_VERSION + "_" + Lines(architecture.output).at(0) + ".deb";
    }

    ScratchFolder scratch;
    const std::string downloads = scratch / "my downloads";
    const std::string setup = downloads + "/Setup";
    const std::string package = PackageName();
    AdoptedProcessesScope adopted;
    ScopedEnv path{"PATH", scratch / "bin"};
};

TEST_F(SetupTest, HandsThePackageBesideItToTheInstallerAndEndsAtOnce) {
    WriteTextFile(downloads + "/" + package, "a package");
    const auto [exitCode, output] = RunSetup(setup, scratch / "elsewhere");
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(output, "");

    std::vector<std::string> report = Report();
    ASSERT_FALSE(report.empty()) << "pkexec was started";
    const pid_t installer = std::stoi(report.back().substr(4));
    adopted.KillAtEnd(installer);
    report.pop_back();
    EXPECT_EQ(report, (std::vector<std::string>{"/usr/bin/apt-get", "install", "-y", downloads + "/" + package}));

    // Setup has ended; the installer runs in a session of its own, its parent the keeper beside
    // Setup, and no copy of Setup stays.
    const auto facts = ReadProcessFacts(installer);
    ASSERT_TRUE(facts);
    EXPECT_NE(facts->session, getsid(0));
    const auto keeper = ReadProcessFacts(facts->parent);
    ASSERT_TRUE(keeper);
    EXPECT_EQ(keeper->program, downloads + "/ProgramKeeper");
    EXPECT_EQ(DescendantsRunning(setup), std::vector<pid_t>{});
    EXPECT_NE(keeper->state, 'Z');

    Release();
    EXPECT_TRUE(adopted.WaitForEnd(facts->parent, 30s)) << "the keeper ends with the installer";
    EXPECT_FALSE(ReadProcessFacts(installer));
}

TEST_F(SetupTest, ThroughALinkFromAnotherFolderThePackageIsTheRealFolders) {
    fs::create_directories(scratch / "links");
    fs::create_symlink(setup, scratch / "links/Setup");
    const auto [exitCode, output] = RunSetup(scratch / "links/Setup", scratch / "elsewhere");
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(output, "");
    std::vector<std::string> report = Report();
    ASSERT_FALSE(report.empty());
    adopted.KillAtEnd(std::stoi(report.back().substr(4)));
    report.pop_back();
    EXPECT_EQ(report, (std::vector<std::string>{"/usr/bin/apt-get", "install", "-y", downloads + "/" + package}))
        << "no package there: the installer still gets its path";
    Release();
    EXPECT_TRUE(adopted.WaitForNoChildren(30s));
}

TEST_F(SetupTest, WithoutTheInstallerSetupSaysSoEndsWith1AndRunsNoPkexecOfTheSearchPath) {
    fs::remove(FAKE_PKEXEC);
    const std::string planted = "echo planted > '" + scratch / "planted" + "'\n";
    WriteScript(downloads + "/pkexec", planted);
    WriteScript(scratch / "bin/pkexec", planted);
    // Empty and relative entries name the current folder, Setup's download folder.
    const ScopedEnv searchPath{"PATH", ":.:" + scratch / "bin"};
    const auto [exitCode, output] = RunSetup(setup, downloads);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(output,
              std::string("Setup: the installer ") + FAKE_PKEXEC + " cannot be started: No such file or directory\n");
    EXPECT_TRUE(adopted.WaitForNoChildren(30s)) << "Setup's helper ended with the failed start";
    EXPECT_FALSE(fs::exists(scratch / "planted"));
}

}  // namespace
