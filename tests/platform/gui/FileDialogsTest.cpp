/*
 * Drives Qt's own dialogs through the platform's functions for opening, saving and choosing a
 * folder. These functions block until the dialog closes, so a test first queues its steps with
 * WhenShown, then makes the call and compares the answer. The queued steps run inside the dialog's
 * loop, where they inspect it and accept or reject it. The fixture fills a scratch folder with a
 * runnable player, a plain notes.txt and an empty folder sub.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "platform/gui/FileDialogs.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Qt's own dialogs, driven by `drive` once the dialog shows.
class QtFileDialogsTest : public testing::Test {
protected:
    QtFileDialogsTest() {
        platform::SetFileDialogHost(nullptr);
        // A test that ended the application's loop leaves Qt quitting, so that every later
        // exec() returns at once; a run of the application's own loop clears that.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        WriteTextFile(folder / "player", "#!/bin/sh\n");
        std::filesystem::permissions(folder / "player", std::filesystem::perms::owner_all);
        WriteTextFile(folder / "notes.txt", "text");
        std::filesystem::create_directory(folder / "sub");
    }

    static void WhenShown(std::function<void(QFileDialog&)> drive) {
        // The timer fires only once a loop runs, which is the dialog's own. WhenShown has returned
        // by then, so drive is captured by copy.
        QTimer::singleShot(0, [drive] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no file dialog";
                return;
            }
            drive(*dialog);
        });
    }
    // The names the dialog's list shows, once it lists `count` of them.
    static QStringList Listed(QFileDialog& dialog, int count) {
        // Qt fills the list in the background, so the names are polled for up to 500 times 10 ms,
        // about 5 seconds. On a timeout the last names seen are returned and the caller's
        // comparison fails. "listView" is the object name Qt gives the widget.
        auto* view = dialog.findChild<QAbstractItemView*>("listView");
        QStringList names;
        for (int i = 0; i < 500 && names.size() != count; ++i) {
            QTest::qWait(10);
            names.clear();
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row) {
                names << view->model()->index(row, 0, root).data().toString();
            }
        }
        names.sort();
        return names;
    }

    ScratchFolder folder;
};

TEST_F(QtFileDialogsTest, OpensAtThePresetWhoseTypeListsOnlyFilesThatCanRunAndTheOtherEveryFile) {
    WhenShown([this](QFileDialog& dialog) {
        EXPECT_EQ(dialog.directory().absolutePath().toStdString(), folder.path());
        // Folders are listed whatever the type, so sub appears beside player while notes.txt is
        // left out.
        EXPECT_EQ(Listed(dialog, 2), (QStringList{"player", "sub"}));
        // A key press changes the type as a user would, so the dialog's own reaction to the change
        // takes place.
        QTest::keyClick(dialog.findChild<QComboBox*>("fileTypeCombo"), Qt::Key_Down);
        EXPECT_EQ(Listed(dialog, 3), (QStringList{"notes.txt", "player", "sub"}));
        // The preset is the file chosen.
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    const std::optional<std::string> chosen =
        platform::OpenFileName(nullptr, {{"実行ファイル", true}, {"すべてのファイル", false}}, folder / "player");
    EXPECT_EQ(chosen, folder / "player");
}

TEST_F(QtFileDialogsTest, TheFolderDialogStartsAtItsFolderAndACancelAnswersNone) {
    WhenShown([this](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "フォルダを選択");
        EXPECT_EQ(dialog.directory().absolutePath().toStdString(), folder.path());
        dialog.reject();
    });
    EXPECT_EQ(platform::BrowseForFolder(nullptr, "フォルダを選択", folder.path()), std::nullopt);
    WhenShown([this](QFileDialog& dialog) {
        dialog.selectFile(QString::fromStdString(folder / "sub"));
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    EXPECT_EQ(platform::BrowseForFolder(nullptr, "フォルダを選択", folder.path()), folder / "sub");
}

TEST_F(QtFileDialogsTest, TheSaveDialogAddsTheDefaultSuffixAndAsksBeforeItReplaces) {
    const std::vector<platform::FileDialogFilter> filters = {{"FLVファイル(*.flv)", false, {"*.flv"}},
                                                             {"すべてのファイル(*.*)", false, {}}};
    WhenShown([this](QFileDialog& dialog) {
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        // The patterns follow the name in parentheses of their own, even where the name already
        // shows some; a filter without patterns gets (*).
        EXPECT_EQ(dialog.nameFilters(), (QStringList{"FLVファイル(*.flv) (*.flv)", "すべてのファイル(*.*) (*)"}));
        EXPECT_EQ(dialog.directory().absolutePath().toStdString(), folder.path()) << "the preset's folder";
        EXPECT_EQ(dialog.selectedFiles(), QStringList{QString::fromStdString(folder / "host.flv")});
        dialog.selectFile(QString::fromStdString(folder / "clip"));
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    // The name typed was clip, without a suffix, so "flv" is added; the preset host.flv is not
    // what comes back.
    EXPECT_EQ(platform::SaveFileName(nullptr, filters, "flv", folder / "host.flv"), folder / "clip.flv");

    // An existing file is chosen only once the user agreed to replace it.
    const auto answerReplace = [](QMessageBox::StandardButton answer) {
        QTimer::singleShot(0, [answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                ADD_FAILURE() << "no question";
                return;
            }
            EXPECT_TRUE(box->text().contains("notes.txt")) << box->text().toStdString();
            box->button(answer)->click();
        });
    };
    WhenShown([this, answerReplace](QFileDialog& dialog) {
        dialog.selectFile(QString::fromStdString(folder / "notes.txt"));
        // Queued before accept, which blocks in the question until it is answered. No brings
        // control back here with the dialog still open; the second round answers Yes and closes
        // it.
        answerReplace(QMessageBox::No);
        QMetaObject::invokeMethod(&dialog, "accept");
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays";
        answerReplace(QMessageBox::Yes);
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    // The name already has a suffix, so no flv is added.
    EXPECT_EQ(platform::SaveFileName(nullptr, filters, "flv", folder / "host.flv"), folder / "notes.txt");
}

}  // namespace
