/*
 * Stands in for the platform's folder and file dialogs with a queue of expectations. The Expect
 * functions add to its end; each dialog the program opens takes the front one, is compared with it
 * and returns its answer without showing anything. Mismatches are reported as non-fatal test
 * failures, so the program under test carries on. Begin and End both report and drop what is left
 * over, which keeps one test's expectations out of the next.
 */
#include "tests/support/ScriptedFileDialogs.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

enum class DialogKind { Folder, Open, Save };

// Serves both for what a test expects and for what the program opened; fields that do not belong
// to the kind stay empty.
struct ExpectedDialog {
    DialogKind kind;
    std::string title;                                // of a folder dialog
    std::vector<platform::FileDialogFilter> filters;  // of a file dialog
    std::string defaultSuffix;                        // of a save dialog
    std::string start;                                // the start folder or the preset file name
    std::optional<std::string> answer;
};

std::string Describe(const ExpectedDialog& dialog) {
    switch (dialog.kind) {
    case DialogKind::Folder: return "folder dialog \"" + dialog.title + "\" at \"" + dialog.start + "\"";
    case DialogKind::Open: return "open file dialog with \"" + dialog.start + "\"";
    case DialogKind::Save: return "save file dialog with \"" + dialog.start + "\"";
    }
    return "";
}

void ExpectFilters(const std::vector<platform::FileDialogFilter>& filters,
                   const std::vector<platform::FileDialogFilter>& expected) {
    EXPECT_EQ(filters.size(), expected.size());
    // Runs to the shorter of the two lists, since a difference in size has only been reported
    // above, not stopped at.
    for (std::size_t i = 0; i < filters.size() && i < expected.size(); ++i) {
        EXPECT_EQ(filters[i].name, expected[i].name);
        EXPECT_EQ(filters[i].executablesOnly, expected[i].executablesOnly) << filters[i].name;
        EXPECT_EQ(filters[i].patterns, expected[i].patterns) << filters[i].name;
    }
}

class ScriptedHost final : public platform::FileDialogHost {
public:
    std::optional<std::string> BrowseForFolder(QWidget*, const std::string& title, const std::string& start) override {
        // What was opened is packed as an ExpectedDialog without an answer, so that Next can
        // compare its kind and describe it in a failure.
        const std::optional<ExpectedDialog> next = Next({DialogKind::Folder, title, {}, "", start, std::nullopt});
        if (!next) return std::nullopt;
        EXPECT_EQ(title, next->title);
        EXPECT_EQ(start, next->start);
        // Returned even when the checks above failed.
        return next->answer;
    }

    std::optional<std::string> OpenFileName(QWidget*, const std::vector<platform::FileDialogFilter>& filters,
                                            const std::string& preset) override {
        const std::optional<ExpectedDialog> next = Next({DialogKind::Open, "", filters, "", preset, std::nullopt});
        if (!next) return std::nullopt;
        ExpectFilters(filters, next->filters);
        EXPECT_EQ(preset, next->start);
        return next->answer;
    }

    std::optional<std::string> SaveFileName(QWidget*, const std::vector<platform::FileDialogFilter>& filters,
                                            const std::string& defaultSuffix, const std::string& preset) override {
        const std::optional<ExpectedDialog> next =
            Next({DialogKind::Save, "", filters, defaultSuffix, preset, std::nullopt});
        if (!next) return std::nullopt;
        ExpectFilters(filters, next->filters);
        EXPECT_EQ(defaultSuffix, next->defaultSuffix);
        EXPECT_EQ(preset, next->start);
        return next->answer;
    }

    void Expect(ExpectedDialog dialog) { expected_.push_back(std::move(dialog)); }

    void CheckAllOpened() {
        for (const ExpectedDialog& dialog : expected_)
            ADD_FAILURE() << "an expected " << Describe(dialog) << " was not opened";
        // Cleared so that a second check, such as the next test's Begin after this test's End,
        // does not report the same dialogs again.
        expected_.clear();
    }

private:
    // Takes the front expectation, or fails the test and returns nothing when there is none, which
    // the callers turn into a cancelled dialog.
    std::optional<ExpectedDialog> Next(const ExpectedDialog& opened) {
        if (expected_.empty()) {
            ADD_FAILURE() << "an unexpected " << Describe(opened);
            return std::nullopt;
        }
        ExpectedDialog next = std::move(expected_.front());
        expected_.pop_front();
        // A wrong kind still uses up the expectation. If an open and then a save dialog are
        // expected but the save comes first, it gets the open dialog's answer, and the following
        // dialog is compared with the save.
        EXPECT_EQ(opened.kind, next.kind)
            << Describe(opened) << " opened where a " << Describe(next) << " was expected";
        return next;
    }

    std::deque<ExpectedDialog> expected_;
};

ScriptedHost& Host() {
    // One host for the whole program, made on first use; the platform is given its address, so it
    // has to outlive the single test.
    static ScriptedHost host;
    return host;
}

}  // namespace

void ExpectFolderDialog(const std::string& title, const std::string& start, std::optional<std::string> answer) {
    Host().Expect({DialogKind::Folder, title, {}, "", start, std::move(answer)});
}

void ExpectOpenFileDialog(const std::vector<platform::FileDialogFilter>& filters, const std::string& preset,
                          std::optional<std::string> answer) {
    Host().Expect({DialogKind::Open, "", filters, "", preset, std::move(answer)});
}

void ExpectSaveFileDialog(const std::vector<platform::FileDialogFilter>& filters, const std::string& defaultSuffix,
                          const std::string& preset, std::optional<std::string> answer) {
    Host().Expect({DialogKind::Save, "", filters, defaultSuffix, preset, std::move(answer)});
}

void BeginScriptedFileDialogs() {
    Host().CheckAllOpened();
    platform::SetFileDialogHost(&Host());
}

// The host stays installed: a dialog opened after this finds the queue empty, so it is reported as
// unexpected and cancelled.
void EndScriptedFileDialogs() { Host().CheckAllOpened(); }
