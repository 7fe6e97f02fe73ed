/*
 * Sets up and drives the browser link window for the tests. It builds the task list window and the
 * link window over a scratch program folder, chooses items and polls as the user and the timer
 * would, and waits by running the Qt event loop. It also writes the desktop files that name a
 * default browser and the stub scripts whose logs tell of their starts.
 */
#include "tests/app/ui/browser/BrowserLinkFixture.h"

#include <sys/stat.h>
#include <filesystem>

#include <QLineEdit>
#include <QTest>

#include "app/foundation/ConfigManager.h"
#include "app/ui/SkinResource.h"
#include "app/ui/controls/KxDropDownEdit.h"
#include "platform/fs/KnownFolders.h"
#include "platform/gui/Timer.h"
#include "platform/process/ProgramPath.h"
#include "tests/support/TextLines.h"

BrowserLinkFixture::BrowserLinkFixture() {
    platform::SetProgramFolderForTesting(program.path());
    SkinResource.Load();
    GetConfigManager()->LoadSettings();
    transcoding.reset(new TTranscodingForm(nullptr));
    TranscodingForm = transcoding.get();
    form.reset(new CountingBrowserLinkForm(nullptr));
    BrowserLinkForm = form.get();
}

// Each global pointer is cleared right after its form is deleted, so it does not stay dangling for
// the next test. Removing the desktop files and the profile is no error when the test never made
// them.
BrowserLinkFixture::~BrowserLinkFixture() {
    std::filesystem::remove(platform::ConfigHomeFolder() + "/mimeapps.list");
    std::filesystem::remove_all(platform::DataHomeFolder() + "/applications");
    std::filesystem::remove_all(DevToolsProfileFolder());
    form.reset();
    BrowserLinkForm = nullptr;
    transcoding.reset();
    TranscodingForm = nullptr;
    platform::SetProgramFolderForTesting("");
}

// A failed assertion here leaves only this helper and the test goes on, so tests that depend on
// the link assert Linked() themselves.
void BrowserLinkFixture::Choose(const std::string& item) {
    StartChoosing(item);
    ASSERT_TRUE(WaitForTheBrowser());
}

void BrowserLinkFixture::StartChoosing(const std::string& item) {
    const TStringList& items = form->cmbDdeLink->GetItems();
    for (int i = 0; i < items.Count(); ++i) {
        if (items[i] == item) return form->cmbDdeLink->SetItemIndex(i);
    }
    FAIL() << "no item " << item;
}

// Calls the timer's handler directly, so a poll does not depend on the timer's interval.
void BrowserLinkFixture::Poll() {
    form->tmGetUrlTimer(form->tmGetUrl);
    ASSERT_TRUE(WaitForTheBrowser());
}

bool BrowserLinkFixture::WaitForTheBrowser() {
    return QTest::qWaitFor([&] { return !form->WaitingForBrowser(); }, 60000);
}

bool BrowserLinkFixture::WaitForRows(unsigned count) {
    return QTest::qWaitFor([&] { return Rows() == count; }, 30000);
}

// An item index of 0 or below counts as not linked.
bool BrowserLinkFixture::Linked() const {
    return form->tmGetUrl->Enabled() && form->edtUrl->isReadOnly() && form->cmbDdeLink->GetItemIndex() > 0 &&
           form->Dde.IsOpen();
}

// The desktop file's name has to be the same in both files, as mimeapps.list refers to the entry
// by it. Only the http scheme is mapped.
void BrowserLinkFixture::SetDefaultBrowser(const std::string& exec) {
    std::filesystem::create_directories(platform::DataHomeFolder() + "/applications");
    WriteTextFile(platform::DataHomeFolder() + "/applications/stub-browser.desktop",
                  "[Desktop Entry]\nType=Application\nName=Stub\nExec=" + exec + "\n");
    std::filesystem::create_directories(platform::ConfigHomeFolder());
    WriteTextFile(platform::ConfigHomeFolder() + "/mimeapps.list",
                  "[Default Applications]\nx-scheme-handler/http=stub-browser.desktop;\n");
}

// The arguments are joined by spaces and appended, so a start with "-a" and "b" adds the line "-a
// b".
void BrowserLinkFixture::WriteStub(const std::string& path, const std::string& log) {
    WriteTextFile(path, "#!/bin/sh\necho \"$*\" >> '" + log + "'\n");
    chmod(path.c_str(), 0755);
}

std::vector<std::string> BrowserLinkFixture::StubStarts(const std::string& log, std::size_t count) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return LinesStartingWith(ReadTextFile(log), "").size() >= count; }, 30000))
        << count << " starts expected in " << log;
    return LinesStartingWith(ReadTextFile(log), "");
}
