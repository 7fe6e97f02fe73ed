#include "tests/support/ScriptedFileDialogs.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

struct ExpectedDialog {
    bool folder;
    std::string title;                                // of a folder dialog
    std::vector<platform::FileDialogFilter> filters;  // of a file dialog
    std::string start;                                // the start folder or the preset file name
    std::optional<std::string> answer;
};

std::string Describe(const ExpectedDialog& dialog) {
    return dialog.folder ? "folder dialog \"" + dialog.title + "\" at \"" + dialog.start + "\""
                         : "file dialog with \"" + dialog.start + "\"";
}

class ScriptedHost final : public platform::FileDialogHost {
public:
    std::optional<std::string> BrowseForFolder(QWidget*, const std::string& title, const std::string& start) override {
        const std::optional<ExpectedDialog> next = Next({true, title, {}, start, std::nullopt});
        if (!next) return std::nullopt;
        EXPECT_EQ(title, next->title);
        EXPECT_EQ(start, next->start);
        return next->answer;
    }

    std::optional<std::string> OpenFileName(QWidget*, const std::vector<platform::FileDialogFilter>& filters,
                                            const std::string& preset) override {
        const std::optional<ExpectedDialog> next = Next({false, "", filters, preset, std::nullopt});
        if (!next) return std::nullopt;
        EXPECT_EQ(filters.size(), next->filters.size());
        for (std::size_t i = 0; i < filters.size() && i < next->filters.size(); ++i) {
            EXPECT_EQ(filters[i].name, next->filters[i].name);
            EXPECT_EQ(filters[i].executablesOnly, next->filters[i].executablesOnly) << filters[i].name;
        }
        EXPECT_EQ(preset, next->start);
        return next->answer;
    }

    void Expect(ExpectedDialog dialog) { expected_.push_back(std::move(dialog)); }

    void CheckAllOpened() {
        for (const ExpectedDialog& dialog : expected_)
            ADD_FAILURE() << "an expected " << Describe(dialog) << " was not opened";
        expected_.clear();
    }

private:
    std::optional<ExpectedDialog> Next(const ExpectedDialog& opened) {
        if (expected_.empty()) {
            ADD_FAILURE() << "an unexpected " << Describe(opened);
            return std::nullopt;
        }
        ExpectedDialog next = std::move(expected_.front());
        expected_.pop_front();
        EXPECT_EQ(opened.folder, next.folder)
            << Describe(opened) << " opened where a " << Describe(next) << " was expected";
        return next;
    }

    std::deque<ExpectedDialog> expected_;
};

ScriptedHost& Host() {
    static ScriptedHost host;
    return host;
}

}  // namespace

void ExpectFolderDialog(const std::string& title, const std::string& start, std::optional<std::string> answer) {
    Host().Expect({true, title, {}, start, std::move(answer)});
}

void ExpectOpenFileDialog(const std::vector<platform::FileDialogFilter>& filters, const std::string& preset,
                          std::optional<std::string> answer) {
    Host().Expect({false, "", filters, preset, std::move(answer)});
}

void BeginScriptedFileDialogs() {
    Host().CheckAllOpened();
    platform::SetFileDialogHost(&Host());
}

void EndScriptedFileDialogs() { Host().CheckAllOpened(); }
