#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "app/foundation/TempFolder.h"
#include "common/CopyDataRequest.h"
#include "common/MutexNames.h"
#include "common/SiteHosts.h"
#include "common/WindowMessageNames.h"
#include "platform/debug/DebugTrace.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/WindowChannelClient.h"
#include "platform/registry/RegistryStore.h"
#include "platform/registry/RegistryText.h"
#include "tests/support/BackgroundProgram.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FolderEvents.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SqliteTestConnection.h"

using namespace std::chrono_literals;

namespace {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::unique_ptr<platform::WindowChannelClient> FindMainWindow() {
    return platform::WindowChannelClient::Find(windowmessages::kMainWindowClass, windowmessages::kMainWindowCaption);
}

// The built main program as the Scheduler starts it, without a screen, in folders of the test's
// own: boxes go to the trace, and no host name resolves.
class MainProgramTest : public testing::Test {
protected:
    MainProgramTest() {
        std::filesystem::create_directories(scratch / "runtime");
        std::filesystem::permissions(scratch / "runtime", std::filesystem::perms::owner_all);
        std::filesystem::create_directories(scratch / "tmp");
    }

    std::string SettingsFolder() const { return scratch / "data/HERON Devices/orbitClip3/"; }
    std::string RegistryFile() const { return scratch / "config/HERON Devices/orbitClip3/registry.txt"; }
    std::string TempParent() const { return scratch / ("tmp/orbitClip3-" + std::to_string(getuid())); }
    std::string TempFolder() const { return TempParent() + "/" + AppTempFolderGuid; }
    // As the program makes it: its parent is private to the user.
    void MakeTempFolder() const {
        std::filesystem::create_directories(TempFolder());
        std::filesystem::permissions(TempParent(), std::filesystem::perms::owner_all);
    }
    std::string Trace() const { return ReadTextFile(scratch / "trace"); }
    // The settings as every program sees them, whether the running program's flusher has put its
    // newest file in place yet or not.
    static std::string StoredSettings() {
        platform::registry::RegistryStore anotherProgram;
        return platform::registry::FormatRegistryText(*anotherProgram.Load());
    }

    static ProgramResult Start() { return RunProgram({ORBITCLIP3_PROGRAM, "/nosplash"}); }
    // The program once it is ready for the Scheduler's requests and its loop runs (the main
    // window has been shown).
    void StartReady(BackgroundProgram& program) {
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(WaitUntil([] { return platform::NamedMutex::Exists(mutexnames::kReady); })) << program.Output();
        ASSERT_TRUE(platform::NamedMutex::Exists(mutexnames::kMainApp));
        const auto window = FindMainWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->SendCopyData(3, ""), 0);
    }
    static void End(BackgroundProgram& program) {
        program.Signal(SIGTERM);
        ASSERT_TRUE(program.Wait(60000));
        EXPECT_EQ(program.ExitCode(), 0) << program.Output();
    }

    ScratchFolder scratch;
    ScopedEnv qtPlatform{"QT_QPA_PLATFORM", "offscreen"};
    ScopedEnv configHome{"XDG_CONFIG_HOME", scratch / "config"};
    ScopedEnv dataHome{"XDG_DATA_HOME", scratch / "data"};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", scratch / "runtime"};
    ScopedEnv temp{"TMPDIR", scratch / "tmp"};
    ScopedEnv trace{platform::kTraceFileVariable, scratch / "trace"};
    HostOverrideScope noHosts{{}};
};

TEST_F(MainProgramTest, StartsWithItsMutexesAndDatabasesAnswersTheSchedulerAndEndsWith0OnTheSessionsEnd) {
    BackgroundProgram program({ORBITCLIP3_PROGRAM, "/nosplash"});
    StartReady(program);
    const auto window = FindMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->SendCopyData(3, EncodeCopyDataRequest({12, 1})), 0);
    EXPECT_EQ(window->SendCopyData(kCopyDataRunSchedule, EncodeCopyDataRequest({12, 99})), 0);
    EXPECT_NE(Trace().find("データベースからデータを取得できません。"), std::string::npos) << Trace();

    MakeTempFolder();
    End(program);
    EXPECT_FALSE(platform::NamedMutex::Exists(mutexnames::kMainApp));
    EXPECT_FALSE(platform::NamedMutex::Exists(mutexnames::kReady));
    EXPECT_FALSE(std::filesystem::exists(TempFolder()));
    // Read once the program has gone: its writers make the tables on threads of their own.
    const std::string folder = SettingsFolder();
    EXPECT_EQ(SqliteCli(folder + "Downloads.db", ".tables"), "downloads");
    EXPECT_EQ(SqliteCli(folder + "LiveSchedules.db", ".tables"), "liverec");
    const std::string scheduleTables = SqliteCli(folder + "Schedules.db", ".tables");
    for (const char* table : {"schedules", "download_queue", "copy_queue"}) {
        EXPECT_NE(scheduleTables.find(table), std::string::npos) << scheduleTables;
    }
    const std::string registry = ReadTextFile(RegistryFile());
    for (const char* written :
         {"[Software\\HERON Devices\\orbitClip3\\Main\\Window]", "\"ActiveTab\"=", "\"TaskPanelHeight\"="}) {
        EXPECT_NE(registry.find(written), std::string::npos) << written;
    }
}

// The settings are written together: a first start and its end write the file a few times (each
// renamed into place as the pending file, and at most as often on to "registry.txt" once flushed),
// and a later start whose end changes nothing reads it once and writes nothing.
TEST_F(MainProgramTest, AStartAndItsEndWriteTheSettingsFileOnlyAFewTimes) {
    const std::string folder = std::filesystem::path(RegistryFile()).parent_path();
    std::filesystem::create_directories(folder);
    const struct {
        const char* run;
        int writesAtMost;
        int opensAtMost;
    } runs[] = {{"first", 5, 10}, {"later", 0, 10}};
    for (const auto& each : runs) {
        FolderEvents events(folder);
        BackgroundProgram program({ORBITCLIP3_PROGRAM, "/nosplash"});
        StartReady(program);
        End(program);
        const int writes = events.RenamesOnto("registry.txt.pending");
        EXPECT_LE(writes, each.writesAtMost) << each.run;
        EXPECT_LE(events.RenamesOnto("registry.txt"), writes) << each.run;
        EXPECT_LE(events.Opens("registry.txt") + events.Opens("registry.txt.pending"), each.opensAtMost) << each.run;
        EXPECT_TRUE(events.Whole());
        EXPECT_FALSE(std::filesystem::exists(folder + "/registry.txt.pending")) << "the end waits for the flush";
    }
    EXPECT_NE(ReadTextFile(RegistryFile()).find("\"TaskPanelHeight\"="), std::string::npos);
}

TEST_F(MainProgramTest, ASecondStartEndsWith255AndOnlyBringsTheFirstForward) {
    BackgroundProgram first({ORBITCLIP3_PROGRAM, "/nosplash"});
    StartReady(first);  // its window has loaded its placement, which writes the settings
    MakeTempFolder();
    WriteTextFile(TempFolder() + "/marker", "kept");
    const std::string registry = StoredSettings();

    const ProgramResult second = Start();
    EXPECT_EQ(second.exitCode, 255) << second.output;
    EXPECT_TRUE(WaitUntil([&] { return Trace().find("another instance asked to come forward") != std::string::npos; }))
        << Trace();
    EXPECT_TRUE(first.Running());
    EXPECT_EQ(ReadTextFile(TempFolder() + "/marker"), "kept");
    EXPECT_EQ(StoredSettings(), registry);
    End(first);
}

TEST_F(MainProgramTest, WithoutItsMutexTheProgramEndsWith255AndTouchesNothing) {
    {
        const auto held = platform::NamedMutex::Create(mutexnames::kMainApp);
        ASSERT_NE(held, nullptr);
        const ProgramResult run = Start();
        EXPECT_EQ(run.exitCode, 255) << run.output;
    }
    EXPECT_FALSE(std::filesystem::exists(scratch / "data/HERON Devices"));
    EXPECT_FALSE(std::filesystem::exists(RegistryFile()));

    // No runtime folder, so no mutex.
    std::filesystem::remove_all(scratch / "runtime");
    WriteTextFile(scratch / "runtime", "a file where the folder belongs");
    const ProgramResult blocked = Start();
    EXPECT_EQ(blocked.exitCode, 255) << blocked.output;
    EXPECT_FALSE(std::filesystem::exists(RegistryFile()));
}

TEST_F(MainProgramTest, ASettingsFolderThatCannotBeMadeIsToldOnceAndTheProgramEndsWith0) {
    std::filesystem::create_directories(scratch / "data");
    WriteTextFile(scratch / "data/HERON Devices", "a file where the folder belongs");
    const ProgramResult run = Start();
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Trace(), "message box \"orbitClip3\": 設定ファイルを保存するフォルダを作成できません。\n" +
                           SettingsFolder() + "\n");
    EXPECT_FALSE(platform::NamedMutex::Exists(mutexnames::kMainApp));
}

TEST_F(MainProgramTest, AnUnusableScheduleDatabaseEndsTheStartWithItsMessage) {
    std::filesystem::create_directories(SettingsFolder());
    WriteTextFile(SettingsFolder() + "Schedules.db", std::string(4096, 'x'));
    const ProgramResult run = Start();
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(Trace().find("スケジュールデータの初期化に失敗しました。"), std::string::npos) << Trace();
}

TEST_F(MainProgramTest, AnUnusableDownloadHistoryOnlyForgetsWhatWasDownloaded) {
    std::filesystem::create_directories(SettingsFolder());
    WriteTextFile(SettingsFolder() + "Downloads.db", std::string(4096, 'x'));
    BackgroundProgram program({ORBITCLIP3_PROGRAM, "/nosplash"});
    StartReady(program);
    End(program);
}

// The update check a first show starts may still wait for its answer when the session ends:
// the end cancels it and waits for it instead of going on under it.
TEST_F(MainProgramTest, AnUpdateCheckWaitingForAnEndlessAnswerLetsTheProgramEnd) {
    constexpr const char* kUpdatePath = "/orbitclip3/update/update.txt";
    FixtureWebServer web;
    FixtureAnswer endless = FixtureAnswer::Text("9", 200, "text/plain");
    endless.contentLength = false;
    endless.chunk = 1;
    endless.interval = 50ms;
    endless.endless = true;
    endless.limit = std::chrono::minutes(10);
    web.Script(sitehosts::kUpdateHost, kUpdatePath, endless);
    const HostOverrideScope updateHost(web.Routes(sitehosts::kUpdateHost));

    BackgroundProgram program({ORBITCLIP3_PROGRAM, "/nosplash"});
    StartReady(program);
    ASSERT_TRUE(WaitUntil([&] { return !web.Requests(kUpdatePath).empty(); })) << program.Output();
    End(program);
}

}  // namespace
