/*
 * Tests the update check from the version comparison up to the main window that starts it. A
 * fixture web server plays the update host, and a check thread fetches the version text, compares
 * it with the program's pinned version and, if it is newer, shows a dialog that the test has
 * scripted beforehand. The answer and the dialog script must therefore be in place before the
 * thread starts. NewestVersion is read after the thread has ended and stays empty unless a newer
 * version was found.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/foundation/Utility.h"
#include "app/ui/FormMain.h"
#include "app/ui/FormUpdateAvailable.h"
#include "app/ui/ProgramEntry.h"
#include "app/ui/ThreadUpdateCheck.h"
#include "common/SiteHosts.h"
#include "platform/gui/GuiApplication.h"
#include "platform/thread/Thread.h"
#include "platform/vcl/ParamStr.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ModalScripts.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedCollectors.h"

namespace {

constexpr const char* kUpdatePath = "/orbitclip3/update/update.txt";

// The running program is version 3.0.19.173.
class VersionScope {
public:
    // The override outlives this call, so it is lifted in the destructor; otherwise later tests
    // would see this version.
    VersionScope() { SetModuleFileVersionForTesting(AnsiString("3.0.19.173")); }
    ~VersionScope() { SetModuleFileVersionForTesting(std::nullopt); }
};

TEST(UpdateVersionTest, OnlyAHigherNumberInAPartBothVersionsHaveIsNewer) {
    const VersionScope version;
    // Parts are compared as numbers from the left, and the first difference decides. "3.0.20" wins
    // at 20 against 19, and "10" beats 3 although it sorts lower as text. The doubled dot in
    // "3..0.20" adds no part of its own.
    for (const char* newer : {"3.0.20", "3.0.19.174", "3.1", "4", "3..0.20", "10"}) {
        EXPECT_TRUE(TUpdateCheckThread::IsNewerVersion(AnsiString(newer))) << newer;
    }
    // "x" counts 0, below 19; "$1F" is no decimal number either.
    for (const char* notNewer :
         {"3.0.19.173", "3.0.19", "3.0.19.173.1", "3.0.x.200", "", "3.0.$1F", "2.9.99", "...", "3.0.19.172"}) {
        // "3.0.19" and "3.0.19.173.1" are equal in the parts both have, so a missing or extra part
        // decides nothing. In "2.9.99" the lower 2 settles it before the 9 is looked at.
        EXPECT_FALSE(TUpdateCheckThread::IsNewerVersion(AnsiString(notNewer))) << notNewer;
    }
    // Without a version of its own the program has no part to compare, so not even 99 is newer.
    SetModuleFileVersionForTesting(AnsiString(""));
    EXPECT_FALSE(TUpdateCheckThread::IsNewerVersion(AnsiString("99")));
}

// The update host is served by the fixture web server.
class UpdateCheckTest : public testing::Test {
protected:
    // Runs one check to its end; answers its NewestVersion.
    static AnsiString RunCheck() {
        const auto thread = MakeThread<TUpdateCheckThread>(nullptr);
        thread->Start();
        // Waiting first makes it certain that the thread no longer writes the field read next.
        thread->WaitFor();
        return thread->NewestVersion;
    }
    // Counts requests for the update path alone, so other traffic, such as the login at the main
    // window's show, does not disturb the numbers.
    std::vector<FixtureRequest> UpdateRequests() const { return web.Requests(kUpdatePath); }

    VersionScope version;
    FreshCookieStore cookies;
    FixtureWebServer web;
    // Declared after web because it is built from web's routes; it is also destroyed before the
    // server.
    HostOverrideScope routes{web.Routes()};
};

TEST_F(UpdateCheckTest, ANewerVersionShowsTheDialogWhoseButtonOpensTheDownloadPage) {
    // The line end is part of the answer, yet the version is expected without it.
    web.Script(sitehosts::kUpdateHost, kUpdatePath, FixtureAnswer::Text("3.0.20\r\n", 200, "text/plain"));
    // The desktop's opener, first in PATH, notes its arguments.
    ScratchFolder bin;
    // Writes each argument followed by "|", so the file shows how many arguments there were as
    // well as their text.
    WriteTextFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + bin.path() + "/opened\"\n");
    // Without the execute permission the search through PATH would pass this file over.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // The old PATH stays behind the scratch folder, so other programs are still found.
    const ScopedEnv path("PATH", bin.path() + ":" + std::getenv("PATH"));

    ExpectModal("UpdateAvailableForm", {[](TDialogForm& dialog) {
                    auto& form = dynamic_cast<TUpdateAvailableForm&>(dialog);
                    EXPECT_EQ(form.Caption(), "orbitClip3 - 更新のチェック");
                    EXPECT_EQ(form.size(), QSize(336, 140));
                    EXPECT_EQ(form.parentWidget(), nullptr);
                    EXPECT_EQ(form.edtCurrentVersion->text(), "3.0.19.173");
                    EXPECT_EQ(form.edtNewVersion->text(), "3.0.20");
                    EXPECT_TRUE(form.edtCurrentVersion->isReadOnly());
                    EXPECT_TRUE(form.edtNewVersion->isReadOnly());
                    EXPECT_EQ(form.focusWidget(), form.btnOk);
                    EXPECT_TRUE(form.btnOk->isDefault());
                    EXPECT_EQ(form.btnOk->text(), "閉じる");
                    form.Button1->click();
                }});
    EXPECT_EQ(RunCheck(), "3.0.20");

    std::string opened;
    // The opener runs as a process of its own and may finish after the check, so its file is
    // polled for about 10 seconds at most.
    for (int i = 0; i < 1000 && opened.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        opened = ReadTextFile(bin / "opened");
    }
    // A single "|" right after the address proves that it was passed as one argument.
    EXPECT_EQ(opened, std::string(sitehosts::kDownloadPageUrl).append("|"));
    ASSERT_EQ(web.Requests().size(), 1u);
    EXPECT_EQ(web.Requests()[0].scheme, "http");
    EXPECT_EQ(web.Requests()[0].method, "GET");
    EXPECT_EQ(web.Requests()[0].host, sitehosts::kUpdateHost);
    EXPECT_EQ(web.Requests()[0].path, kUpdatePath);
}

TEST_F(UpdateCheckTest, TheCloseButtonOnlyClosesTheDialog) {
    web.Script(sitehosts::kUpdateHost, kUpdatePath, FixtureAnswer::Text("4", 200, "text/plain"));
    ExpectModal("UpdateAvailableForm",
                {[](TDialogForm& dialog) { dynamic_cast<TUpdateAvailableForm&>(dialog).btnOk->click(); }});
    EXPECT_EQ(RunCheck(), "4");
}

TEST_F(UpdateCheckTest, EveryFailureAndEveryVersionThatIsNotNewerStaysSilent) {
    struct Case {
        int status;
        const char* body;
    };
    // The error answers carry 9.9, which would count as newer, so it is the status that must
    // silence them.
    for (const Case& c :
         {Case{404, "9.9"}, Case{500, "9.9"}, Case{200, ""}, Case{200, "3.0.19.173"}, Case{200, " 3.0.19 \r\n"}}) {
        web.Script(sitehosts::kUpdateHost, kUpdatePath, FixtureAnswer::Text(c.body, c.status, "text/plain"));
        EXPECT_EQ(RunCheck(), "") << c.status << " " << c.body;
    }
    // One request for each case shows that the silence came from the answer and not from a check
    // that never asked.
    EXPECT_EQ(UpdateRequests().size(), 5u);
    // Replaces the fixture's routes with none for the rest of the test, so the update host cannot
    // be reached.
    const HostOverrideScope nowhere(std::vector<std::string>{});
    EXPECT_EQ(RunCheck(), "");
}

TEST_F(UpdateCheckTest, CancelEndsACheckWaitingForAnEndlessAnswer) {
    FixtureAnswer endless = FixtureAnswer::Text("9", 200, "text/plain");
    // With no length announced and a piece sent every 50 ms, the client cannot tell that the
    // answer is complete. The ten-minute limit leaves Cancel as the quick way out.
    endless.contentLength = false;
    endless.chunk = 1;
    endless.interval = std::chrono::milliseconds(50);
    endless.endless = true;
    endless.limit = std::chrono::minutes(10);
    web.Script(sitehosts::kUpdateHost, kUpdatePath, endless);
    const auto thread = MakeThread<TUpdateCheckThread>(nullptr);
    thread->Start();
    while (UpdateRequests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The request has arrived by now, so this interrupts a check under way and not one that has
    // yet to begin.
    thread->Cancel();
    thread->WaitFor();
    // The 9s received so far would be a newer version; a cancelled check must drop them.
    EXPECT_EQ(thread->NewestVersion, "");

    // Cancelled before it started, it sends nothing.
    const auto early = MakeThread<TUpdateCheckThread>(nullptr);
    early->Cancel();
    early->Start();
    early->WaitFor();
    // Still the one request of the first thread.
    EXPECT_EQ(UpdateRequests().size(), 1u);
}

TEST_F(UpdateCheckTest, TheMainWindowChecksOnceAtItsFirstShow) {
    const FreshRegistry registry;
    const ScriptedCollectors collectors;
    platform::SetCommandLineForTesting({"orbitClip3", "/nosplash"});
    {
        TGuiApplication application;
        CreateProgramWindows(application);
        // Taken before the show, so a return to this number means that the threads started by it
        // have ended.
        const int before = RunningSelfFreeingThreads();
        MainForm->show();
        // The check, and the login beside it, have ended.
        ASSERT_TRUE(QTest::qWaitFor([&] { return RunningSelfFreeingThreads() == before; }, 60000));
        EXPECT_EQ(UpdateRequests().size(), 1u);
        // Showing the window again must start nothing. The thread count is compared right after
        // the show, before a second check could finish unnoticed.
        MainForm->hide();
        MainForm->show();
        // A check is started within the show, if at all.
        EXPECT_EQ(RunningSelfFreeingThreads(), before) << "a second check";
        ASSERT_TRUE(QTest::qWaitFor([&] { return RunningSelfFreeingThreads() == before; }, 60000));
        EXPECT_EQ(UpdateRequests().size(), 1u);
    }
    platform::SetCommandLineForTesting({});
}

}  // namespace
