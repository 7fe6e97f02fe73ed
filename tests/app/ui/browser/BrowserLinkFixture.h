#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QLineEdit>

#include "app/ui/FormTranscoding.h"
#include "app/ui/browser/FormBrowserLink.h"
#include "app/ui/controls/KxDropDownEdit.h"
#include "platform/gui/Form.h"
#include "platform/gui/Timer.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/ScratchFolder.h"

// The browser link's window that counts its analyses.
class CountingBrowserLinkForm : public TBrowserLinkForm {
public:
    using TBrowserLinkForm::TBrowserLinkForm;

    std::vector<std::string> analysed;  // the addresses, in order

protected:
    void AnalyzeUrl(const AnsiString& Url) override {
        analysed.push_back(Url);
        TBrowserLinkForm::AnalyzeUrl(Url);
    }
};

// The browser link's window beside the task list window, with fresh settings, the skin, a program
// folder of the test's own (for a stub "FireFox"). The default
// browser and the started browsers' profile go with the test. Every other host and port is routed
// as the environment says (BrowserTestEnvironment.h).
class BrowserLinkFixture : public testing::Test {
protected:
    BrowserLinkFixture();
    ~BrowserLinkFixture() override;

    // The user chooses the item of cmbDdeLink; the link attempt and its first poll are waited for.
    void Choose(const std::string& item);
    // The user chooses the item; nothing is waited for.
    void StartChoosing(const std::string& item);
    // The timer's poll, waited for.
    void Poll();
    // Runs the event loop until no wait for the browser runs (at most 60 s).
    bool WaitForTheBrowser();
    unsigned Rows() const { return form->vstMovieInfo->RootNodeCount(); }
    // Runs the event loop until the list holds `count` rows (at most 30 s).
    bool WaitForRows(unsigned count);
    // Polling a browser: the timer runs, the field is read-only and the conversation is open.
    bool Linked() const;
    std::string Url() const { return form->edtUrl->text().toStdString(); }
    // The item cmbDdeLink shows.
    std::string Choice() const { return form->cmbDdeLink->text().toStdString(); }

    // The default browser of the test's own desktop folders, gone with the test: `exec` is its
    // desktop file's Exec.
    static void SetDefaultBrowser(const std::string& exec);

    // A program of the program folder that writes its arguments, one line a start, to `log`.
    void WriteStub(const std::string& path, const std::string& log);
    // The lines the stub wrote, once it wrote `count` (at most 30 s); what is there otherwise.
    std::vector<std::string> StubStarts(const std::string& log, std::size_t count);

    FreshRegistry registry;
    ScratchFolder program;
    FormPtr<TTranscodingForm> transcoding;
    FormPtr<CountingBrowserLinkForm> form;
};
