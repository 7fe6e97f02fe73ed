// How the programs find and bind liblumicast.so.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "tests/support/ChildProgram.h"
#include "tests/support/ScratchFolder.h"

namespace {

TEST(LumicastLoadingTest, TheLibraryExportsItsThreeFunctionsAndNothingElse) {
    // With --defined-only each nm line should have three columns, so the loop below can read
    // address, type and name in turn. An undefined symbol has no address and would shift the
    // columns of what follows.
    const ProgramResult nm = RunProgram({"nm", "-D", "--defined-only", LUMICAST_LIBRARY});
    ASSERT_EQ(nm.exitCode, 0) << nm.output;
    std::set<std::string> names;
    std::istringstream lines(nm.output);
    std::string address, type, name;
    while (lines >> address >> type >> name) names.insert(name);
    // Whole sets are compared, so one extra export fails the test just as a missing one does.
    EXPECT_EQ(names, (std::set<std::string>{"LumicastGetVideoInfo", "LumicastInitialize", "LumicastUninitialize"}))
        << nm.output;
}

TEST(LumicastLoadingTest, AShippedProgramFindsTheLibraryBesideItselfWhereverItLies) {
    const ProgramResult dynamic = RunProgram({"readelf", "-d", LUMICAST_PROBE});
    EXPECT_NE(dynamic.output.find("(RUNPATH)            Library runpath: [$ORIGIN]\n"), std::string::npos)
        << dynamic.output;
    // The dynamic loader searches RPATH before LD_LIBRARY_PATH but RUNPATH after it, so the two
    // tags are not interchangeable.
    EXPECT_EQ(dynamic.output.find("(RPATH)"), std::string::npos) << dynamic.output;

    ScratchFolder installed;
    // Serves as the working folder of both runs, so a library found through the current folder
    // would not go unnoticed.
    ScratchFolder elsewhere;
    const auto copy = [&](const std::string& file) {
        std::filesystem::copy_file(file, installed / std::filesystem::path(file).filename().string());
    };
    copy(LUMICAST_PROBE);
    const std::string probe = installed / std::filesystem::path(LUMICAST_PROBE).filename().string();

    // Without the library beside it the program does not start at all.
    const ProgramResult missing =
        RunProgram({"env", "-u", "LD_LIBRARY_PATH", probe}, std::chrono::seconds(30), elsewhere.path());
    // The loader ends a program with 127 when a library is missing, but env also returns 127 for a
    // command it cannot find. The library's name in the output tells the two apart.
    EXPECT_EQ(missing.exitCode, 127) << missing.output;
    EXPECT_NE(missing.output.find("liblumicast.so"), std::string::npos) << missing.output;

    copy(LUMICAST_LIBRARY);
    const ProgramResult run =
        RunProgram({"env", "-u", "LD_LIBRARY_PATH", probe}, std::chrono::seconds(30), elsewhere.path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "handle: yes, lookup: refused\n");
}

}  // namespace
