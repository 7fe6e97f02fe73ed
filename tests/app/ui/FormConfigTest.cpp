/*
 * Drives the settings dialog through its controls and checks what lands in the stored settings and
 * in the in-memory Config. Each fixture test starts from an empty store and reloads Config from
 * it. Open() queues a list of steps for the modal dialog and then shows it, so the checks inside
 * the steps run while the dialog is up and those after Open() run once it has closed. Folder, file
 * and message boxes are answered by expectations that have to be set before the click that raises
 * them. Config is shared by the whole process, so the fixture resets it both before and after a
 * test.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/foundation/ConfigManager.h"
#include "app/ui/FormConfig.h"
#include "app/ui/FormUpdateAvailable.h"
#include "app/ui/schedule/FormLiveRecordingOption.h"
#include "platform/fs/KnownFolders.h"
#include "platform/gui/LabeledEdit.h"
#include "platform/registry/Registry.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/Application.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/ModalScripts.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace {

constexpr const char* kBlankFolderText = "保存フォルダの設定に未入力の箇所があります。";
constexpr const char* kFolderDialogTitle = "フォルダを選択してください。";
const std::vector<platform::FileDialogFilter> kPlayerFilters = {{"実行ファイル", true}, {"すべてのファイル", false}};

// The cast is on a reference, so a step that meets some other dialog throws std::bad_cast instead
// of reading members that are not there.
TConfigForm& Config(TDialogForm& dialog) { return dynamic_cast<TConfigForm&>(dialog); }

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

// A fresh store, loaded as the program loads it at start-up.
class ConfigDialogTest : public testing::Test {
protected:
    // The registry member is built before this body runs, so the first load already reads the
    // empty store and not one left by an earlier test.
    ConfigDialogTest() { Reload(); }
    // This body runs before the registry member is destroyed. The shortcut goes first because
    // remove() deletes a file or an empty folder but not a folder with something in it. The error
    // code keeps a failure from throwing out of a destructor.
    ~ConfigDialogTest() override {
        TConfigManager::RemoveSchedulerStartupShortcut();
        std::error_code ignored;
        std::filesystem::remove(platform::AutostartFolder(), ignored);
        GetConfigManager()->Config = TAppConfig();
    }

    // Config is set back to its defaults before loading, so a value seen after a reload comes from
    // the store or the defaults and is never a leftover of the previous dialog.
    static void Reload() {
        GetConfigManager()->Config = TAppConfig();
        GetConfigManager()->LoadSettings();
    }
    // Opens the dialog, runs `steps` on it and lets it close as they say.
    static void Open(std::vector<ModalStep> steps) {
        // The steps are queued first because the dialog is modal: nothing after ShowConfigDialog()
        // could act on it while it is open.
        ExpectModal("ConfigForm", std::move(steps));
        ShowConfigDialog();
    }
    // Takes a pointer to member because no form exists yet when the list of steps is written. The
    // button is looked up on the dialog that is open when the step runs.
    static ModalStep Click(QPushButton* TConfigForm::*button) {
        return [button](TDialogForm& dialog) { (Config(dialog).*button)->click(); };
    }
    // The default "<missing>" keeps a value that was never written apart from one stored as an
    // empty string, a difference the hidden Wii folder's test relies on.
    static std::string Stored(const char* key, const char* name) {
        return GetConfigManager()->ReadString(key, name, "<missing>");
    }
    static std::string Documents() { return platform::DocumentsFolder(); }

    // Must stay a member of the fixture: it has to exist before the constructor loads the settings
    // and to last until the destructor has finished with them.
    FreshRegistry registry;
};

TEST_F(ConfigDialogTest, AFreshStoreOpensWithTheDefaultsOnTheFolderPage) {
    Open({[](TDialogForm& dialog) {
              TConfigForm& form = Config(dialog);
              EXPECT_EQ(form.Caption(), "設定");
              EXPECT_EQ(form.size(), QSize(520, 352));
              // The six default folders share this base and end in a slash, for example
              // Documents/orbitClip3/PSP/.
              const std::string base = Documents() + "/orbitClip3/";
              EXPECT_EQ(Text(form.edtDownloadDir), base + "Download/");
              EXPECT_EQ(Text(form.edtIpodDir), base + "iPod/");
              EXPECT_EQ(Text(form.edtPcDir), base + "PC/");
              EXPECT_EQ(Text(form.edtPspDir), base + "PSP/");
              EXPECT_EQ(Text(form.edtMusicDir), base + "Music/");
              EXPECT_EQ(Text(form.edtWiiDir), base + "Wii/");
              EXPECT_TRUE(form.rbExtractMp3->isChecked());
              EXPECT_FALSE(form.rbAlwaysEncode->isChecked());
              EXPECT_EQ(form.cmbMp3Bitrate->currentText(), "192k");
              EXPECT_EQ(form.cmbMp3SamplingRate->currentText(), "44100");
              EXPECT_TRUE(form.chbYoutubeDownloadHQMovie->isChecked());
              EXPECT_TRUE(form.chbAutoDownload->isChecked());
              EXPECT_FALSE(form.chbRemoveFlv->isChecked());
              // This box is the inverse of the stored AlwaysUseThisOption, so its default of
              // checked goes with an option that is off.
              EXPECT_TRUE(form.chbShowLiveRecordingOptionDialog->isChecked());
              EXPECT_FALSE(form.chbRegisterToStartup->isChecked());
              EXPECT_EQ(Text(form.edtNicovideoUserName), "");
              EXPECT_EQ(Text(form.edtMoviePlayer), "");
              EXPECT_EQ(form.pcPage->currentIndex(), 0);
              EXPECT_EQ(form.pcPage->tabText(0), "保存フォルダ");
          },
          Click(&TConfigForm::btnCancel)});
}

// As the fixed dialog border was on Windows: a close button and nothing else to change the window.
TEST_F(ConfigDialogTest, TheFixedSizeDialogsOfferTheCloseButtonAlone) {
    // The three dialogs are only constructed, never shown, so the flags and sizes checked below
    // must already be set when the constructors return.
    FormPtr<TConfigForm> config(new TConfigForm(nullptr));
    FormPtr<TLiveRecordingOptionForm> liveRecording(new TLiveRecordingOptionForm(nullptr));
    FormPtr<TUpdateAvailableForm> update(new TUpdateAvailableForm(nullptr, "3.1.0.0"));
    const std::pair<QWidget*, QSize> dialogs[] = {
        {config.get(), {520, 352}}, {liveRecording.get(), {406, 145}}, {update.get(), {336, 140}}};
    for (const auto& [dialog, size] : dialogs) {
        // Adds the dialog's object name to a failure message, since the same checks run for three
        // dialogs.
        SCOPED_TRACE(dialog->objectName().toStdString());
        const Qt::WindowFlags flags = dialog->windowFlags();
        // The mask separates the window type from the hint bits that share the same flags value.
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
        // With CustomizeWindowHint Qt drops its default title bar buttons, so the title and the
        // close button have to be asked for by name.
        EXPECT_TRUE(flags.testFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint));
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                              Qt::WindowContextHelpButtonHint | Qt::WindowFullscreenButtonHint));
        // A minimum equal to the maximum is what fixes the size; checking only the current size
        // would miss a dialog that can still be dragged larger.
        EXPECT_EQ(dialog->minimumSize(), size);
        EXPECT_EQ(dialog->maximumSize(), size);
    }
}

TEST_F(ConfigDialogTest, HoldsEveryControlWithItsCaptionAndTheWiiFolderHidden) {
    Open({[](TDialogForm& dialog) {
              TConfigForm& form = Config(dialog);
              const QStringList pages = {"保存フォルダ", "ダウンロード", "動画サイトアカウント",
                                         "ライブストリーミング録画", "その他"};
              // The page count is asserted before the loop so that a missing page ends this step
              // here, not in a run of failed captions.
              ASSERT_EQ(form.pcPage->count(), pages.size());
              for (int i = 0; i < pages.size(); ++i) EXPECT_EQ(form.pcPage->tabText(i), pages[i]);
              EXPECT_EQ(form.edtPspDir->EditLabel->text(), "PSP動画(&P):");
              // The ampersand in the caption makes Alt+P a shortcut, and the buddy is the control
              // that receives the focus from it.
              EXPECT_EQ(form.edtPspDir->EditLabel->buddy(), form.edtPspDir);
              // The labels of the folder and account edits sit 1 pixel above them; the player's 3.
              EXPECT_EQ(form.edtPspDir->LabelSpacing(), 1);
              EXPECT_EQ(form.edtMixiPassword->LabelSpacing(), 1);
              EXPECT_EQ(form.edtMoviePlayer->LabelSpacing(), 3);
              // Uses isHidden() because isVisible() is also false for controls on a page that is
              // not in front. Only a control hidden explicitly reports true here.
              EXPECT_TRUE(form.edtWiiDir->isHidden());
              EXPECT_TRUE(form.edtWiiDir->EditLabel->isHidden());
              EXPECT_TRUE(form.BrowseButtons[5]->isHidden());
              // Each button's Tag equals its place in BrowseButtons. Index 0 belongs to the
              // download folder, 3 to PSP and 5 to the hidden Wii folder, and the other tests pick
              // buttons by these numbers.
              for (int tag = 0; tag < 6; ++tag) EXPECT_EQ(form.BrowseButtons[tag]->property("Tag").toInt(), tag);
              EXPECT_EQ(form.edtNicovideoPassword->echoMode(), QLineEdit::Password);
              EXPECT_EQ(form.edtMixiPassword->echoMode(), QLineEdit::Password);
              EXPECT_EQ(form.cmbMp3Bitrate->count(), 10);
              EXPECT_EQ(form.cmbMp3Bitrate->itemText(0), "64k");
              EXPECT_EQ(form.cmbMp3Bitrate->itemText(9), "320k");
              EXPECT_EQ(form.cmbMp3SamplingRate->count(), 3);
              // A list that cannot be edited limits the bitrate to the ten offered, which is why a
              // stored value outside them needs a default.
              EXPECT_FALSE(form.cmbMp3Bitrate->isEditable());
              EXPECT_EQ(form.lblAutoDownload->text(),
                        "※タスクの自動処理チェックを外すと、タスクウインドウ内で右クリックし、\n"
                        "個々のファイルに対して「タスクを開始」又は「全てのタスクを開始」を行わないと\n"
                        "作業が開始されません。");
              EXPECT_TRUE(form.btnOk->isDefault());
              EXPECT_EQ(form.btnCancel->text(), "キャンセル");
              // One exclusive pair.
              form.rbAlwaysEncode->click();
              EXPECT_FALSE(form.rbExtractMp3->isChecked());
          },
          Click(&TConfigForm::btnCancel)});
}

TEST_F(ConfigDialogTest, AVisibleFolderOfBlanksKeepsTheDialogOpenAndStoresNothing) {
    // Spaces, a tab and an empty string all count as not filled in, so the check has to ignore
    // white space and not just compare with the empty string.
    for (const char* blank : {"   ", "\t", ""}) {
        // The store's text is taken anew in each round and compared after the click on OK, so a
        // write to any key would show, not only one to the PSP folder.
        const std::string before = FreshRegistry::FileText();
        Open({[blank, before](TDialogForm& dialog) {
                  TConfigForm& form = Config(dialog);
                  form.edtPspDir->setText(blank);
                  form.chbRemoveFlv->setChecked(true);
                  // Has to be set before OK is clicked, because the box is raised and answered
                  // inside that click.
                  ExpectMessageBox(kBlankFolderText, "設定", platform::MB_ICONINFORMATION | platform::MB_OK,
                                   platform::IDOK);
                  form.btnOk->click();
                  EXPECT_TRUE(form.InModal());
                  EXPECT_EQ(FreshRegistry::FileText(), before);
                  // The box for removing FLV files was ticked above, yet Config still holds the
                  // old value: a refused OK takes over none of the other controls either.
                  EXPECT_FALSE(GetConfigManager()->Config.Download.RemoveFlv);
              },
              Click(&TConfigForm::btnCancel)});
    }
    // The hidden Wii folder is not asked for.
    Open({[](TDialogForm& dialog) { Config(dialog).edtWiiDir->setText(""); }, Click(&TConfigForm::btnOk)});
    // An empty string here, and not "<missing>", shows that OK went through and wrote the blank
    // value.
    EXPECT_EQ(Stored("Dirs", "Wii"), "");
}

TEST_F(ConfigDialogTest, AStoredBitrateOutsideTheListsOpensAndStoresTheirDefaults) {
    // Neither value is offered by its combo box: 100k is not among the ten bitrates and 22050 is
    // not among the three sampling rates.
    GetConfigManager()->WriteString("AudioEncode", "Mp3Bitrate", "100k");
    GetConfigManager()->WriteString("AudioEncode", "Mp3SamplingRate", "22050");
    // Writing to the store does not change Config, so the dialog would still open with the old
    // values without this reload.
    Reload();
    Open({[](TDialogForm& dialog) {
              EXPECT_EQ(Config(dialog).cmbMp3Bitrate->currentText(), "192k");
              EXPECT_EQ(Config(dialog).cmbMp3SamplingRate->currentText(), "44100");
          },
          Click(&TConfigForm::btnOk)});
    // OK writes what the boxes show, so the unlisted values are replaced in the store by 192k and
    // 44100.
    EXPECT_EQ(Stored("AudioEncode", "Mp3Bitrate"), "192k");
    EXPECT_EQ(Stored("AudioEncode", "Mp3SamplingRate"), "44100");

    // The opposite case: 320k is the last entry of the list and is shown as stored, so the default
    // applies only to values that are not listed.
    GetConfigManager()->WriteString("AudioEncode", "Mp3Bitrate", "320k");
    Reload();
    Open({[](TDialogForm& dialog) { EXPECT_EQ(Config(dialog).cmbMp3Bitrate->currentText(), "320k"); },
          Click(&TConfigForm::btnCancel)});
}

TEST_F(ConfigDialogTest, AChosenFolderGetsATrailingSlashAndATypedOneIsStoredAsTyped) {
    const std::string psp = Documents() + "/orbitClip3/PSP/";
    Open({[&](TDialogForm& dialog) {
              TConfigForm& form = Config(dialog);
              // The folder dialog is expected to start at the edit's present text. It returns
              // /media/x without a slash, and the edit must then show /media/x/.
              ExpectFolderDialog(kFolderDialogTitle, psp, "/media/x");
              form.BrowseButtons[3]->click();
              EXPECT_EQ(Text(form.edtPspDir), "/media/x/");
              // std::nullopt stands for a cancelled dialog, which has to leave the edit as it was.
              ExpectFolderDialog(kFolderDialogTitle, "/media/x/", std::nullopt);
              form.BrowseButtons[3]->click();
              EXPECT_EQ(Text(form.edtPspDir), "/media/x/");
              // The root already ends in a slash, so the result must stay "/" and not become "//".
              ExpectFolderDialog(kFolderDialogTitle, "/", "/");
              form.edtDownloadDir->setText("/");
              form.BrowseButtons[0]->click();
              EXPECT_EQ(Text(form.edtDownloadDir), "/");
              // Typed text is not normalised: /srv/a gets no slash, and the blanks around
              // /srv/music are stored with it.
              form.edtPcDir->setText("/srv/a");
              form.edtMusicDir->setText(" /srv/music ");
          },
          Click(&TConfigForm::btnOk)});
    EXPECT_EQ(Stored("Dirs", "Psp"), "/media/x/");
    EXPECT_EQ(Stored("Dirs", "Pc"), "/srv/a");
    EXPECT_EQ(Stored("Dirs", "Music"), " /srv/music ");
    // OK has to update Config along with the store, or the running program would go on using the
    // old folder until the next load.
    EXPECT_EQ(GetConfigManager()->Config.Dirs.Pc, "/srv/a");
}

TEST_F(ConfigDialogTest, OkStoresEveryControlAndTheInvertedLiveDialogBox) {
    Open({[](TDialogForm& dialog) {
              TConfigForm& form = Config(dialog);
              // Unticking "show the dialog" is stored as AlwaysUseThisOption = 1, so saving and
              // loading both have to invert the value. The second half of the test would catch one
              // of them doing it alone.
              form.chbShowLiveRecordingOptionDialog->setChecked(false);
              form.rbAlwaysEncode->setChecked(true);
              form.cmbMp3Bitrate->setCurrentText("96k");
              form.cmbMp3SamplingRate->setCurrentText("48000");
              form.chbRemoveFlv->setChecked(true);
              form.chbAutoDownload->setChecked(false);
              form.chbYoutubeDownloadHQMovie->setChecked(false);
              form.edtMoviePlayer->setText("/usr/bin/mpv");
              form.chbNicovideoAutoLogin->setChecked(true);
          },
          Click(&TConfigForm::btnOk)});
    // The default of -1 is neither 0 nor 1, so a value that was never written fails the check;
    // this matters most for the keys expected to be 0.
    EXPECT_EQ(GetConfigManager()->ReadInteger("LiveRecording", "AlwaysUseThisOption", -1), 1);
    EXPECT_EQ(GetConfigManager()->ReadInteger("AudioEncode", "AlwaysEncode", -1), 1);
    EXPECT_EQ(Stored("AudioEncode", "Mp3Bitrate"), "96k");
    EXPECT_EQ(Stored("AudioEncode", "Mp3SamplingRate"), "48000");
    EXPECT_EQ(GetConfigManager()->ReadInteger("Download", "RemoveFlv", -1), 1);
    EXPECT_EQ(GetConfigManager()->ReadInteger("Download", "AutoStartTask", -1), 0);
    EXPECT_EQ(GetConfigManager()->ReadInteger("Youtube", "DownloadHQMovie", -1), 0);
    EXPECT_EQ(Stored("Play", "Player"), "/usr/bin/mpv");
    EXPECT_TRUE(GetConfigManager()->Config.Accounts["Nicovideo"].AutoLogin);

    // Throws away the Config that OK filled, so the second dialog shows what was really read back
    // from the store.
    Reload();
    Open({[](TDialogForm& dialog) {
              TConfigForm& form = Config(dialog);
              EXPECT_FALSE(form.chbShowLiveRecordingOptionDialog->isChecked());
              EXPECT_TRUE(form.rbAlwaysEncode->isChecked());
              EXPECT_FALSE(form.rbExtractMp3->isChecked());
              EXPECT_EQ(form.cmbMp3Bitrate->currentText(), "96k");
              EXPECT_TRUE(form.chbNicovideoAutoLogin->isChecked());
              // Only the Nicovideo box was ticked, so this would catch the two sites sharing one
              // setting.
              EXPECT_FALSE(form.chbMixiAutoLogin->isChecked());
          },
          Click(&TConfigForm::btnCancel)});
}

TEST_F(ConfigDialogTest, CancelStoresNothing) {
    const std::string before = FreshRegistry::FileText();
    Open({[](TDialogForm& dialog) {
              Config(dialog).edtPcDir->setText("/srv/b");
              Config(dialog).chbRemoveFlv->setChecked(true);
          },
          Click(&TConfigForm::btnCancel)});
    EXPECT_EQ(FreshRegistry::FileText(), before);
    EXPECT_FALSE(GetConfigManager()->Config.Download.RemoveFlv);
    // Escape is Cancel too.
    Open({[](TDialogForm& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }});
}

TEST_F(ConfigDialogTest, TheStartUpBoxChangesTheEntryAtOnceAndCancelKeepsIt) {
    Open({[](TDialogForm& dialog) {
              // click() acts as the user does and makes the entry straight away. The check follows
              // while the dialog is still open, before OK or Cancel could play a part.
              Config(dialog).chbRegisterToStartup->click();
              EXPECT_TRUE(Config(dialog).chbRegisterToStartup->isChecked());
              EXPECT_TRUE(GetConfigManager()->IsSchedulerStartupRegistered());
          },
          Click(&TConfigForm::btnCancel)});
    // Cancel does not undo the entry, since this box acts on its own and is not part of what OK
    // saves.
    EXPECT_TRUE(GetConfigManager()->IsSchedulerStartupRegistered());

    Open({[](TDialogForm& dialog) {
              EXPECT_TRUE(Config(dialog).chbRegisterToStartup->isChecked());
              // Setting the box in code changes nothing.
              Config(dialog).chbRegisterToStartup->setChecked(false);
              // setChecked() emits toggled but not clicked, so the entry may only be changed in
              // answer to a click. Otherwise filling in the box when the dialog opens would change
              // it as well.
              EXPECT_TRUE(GetConfigManager()->IsSchedulerStartupRegistered());
              // Puts the tick back so that the click below unticks the box and removes the entry.
              Config(dialog).chbRegisterToStartup->setChecked(true);
              Config(dialog).chbRegisterToStartup->click();
              EXPECT_FALSE(Config(dialog).chbRegisterToStartup->isChecked());
              EXPECT_FALSE(GetConfigManager()->IsSchedulerStartupRegistered());
          },
          Click(&TConfigForm::btnOk)});
    EXPECT_FALSE(std::filesystem::exists(platform::AutostartFolder() + "/orbitClip3 スケジューラー.desktop"));
}

TEST_F(ConfigDialogTest, AStartUpEntryThatCannotBeMadeLeavesTheBoxUnchecked) {
    // A plain file takes the place of the autostart folder, so no entry can be created inside it.
    // The fixture's destructor removes that file again.
    std::filesystem::remove_all(platform::AutostartFolder());
    WriteTextFile(platform::AutostartFolder(), "not a folder");
    Open({[](TDialogForm& dialog) {
              Config(dialog).chbRegisterToStartup->click();
              // The click had ticked the box; it must be unticked again after the failure, so that
              // it shows the real state and not the wish.
              EXPECT_FALSE(Config(dialog).chbRegisterToStartup->isChecked());
          },
          Click(&TConfigForm::btnCancel)});
}

TEST_F(ConfigDialogTest, OkWithoutAccountsStoresEmptyOnesAndAPasswordOnlyProtected) {
    // The test depends on starting without any account, because it checks that OK creates both of
    // them.
    ASSERT_TRUE(GetConfigManager()->Config.Accounts.empty());
    Open({Click(&TConfigForm::btnOk)});
    for (const char* site : {"Nicovideo", "Mixi"}) {
        TRegistry reg;
        // Reads the keys directly and not through Config, since the point is that the values exist
        // in the store even when they are empty.
        ASSERT_TRUE(reg.OpenKeyReadOnly(kProductKey + "Accounts\\" + site)) << site;
        for (const char* name : {"UserName", "Password", "AutoLogin"})
            EXPECT_TRUE(reg.ValueExists(name)) << site << name;
    }
    EXPECT_EQ(GetConfigManager()->Config.Accounts["Mixi"].UserName, "");

    Open({[](TDialogForm& dialog) {
              Config(dialog).edtMixiUserName->setText("mixi-user@example.test");
              Config(dialog).edtMixiPassword->setText("Hidden-Pass-42");
          },
          Click(&TConfigForm::btnOk)});
    const std::string file = FreshRegistry::FileText();
    // Searches the raw text of the store, so the password and the user name would be found under
    // any key they were written to in plain form.
    EXPECT_EQ(file.find("Hidden-Pass-42"), std::string::npos);
    EXPECT_EQ(file.find("mixi-user@example.test"), std::string::npos);
    Reload();
    // The protection has to be reversible: the password must come back whole after a reload, as
    // the edit shows it again.
    EXPECT_EQ(GetConfigManager()->Config.Accounts["Mixi"].Password, "Hidden-Pass-42");
    Open({[](TDialogForm& dialog) { EXPECT_EQ(Text(Config(dialog).edtMixiPassword), "Hidden-Pass-42"); },
          Click(&TConfigForm::btnCancel)});
}

TEST_F(ConfigDialogTest, ThePlayerButtonOffersTheEditsTextAndKeepsItOnCancel) {
    Open({[](TDialogForm& dialog) {
              TConfigForm& form = Config(dialog);
              // The file dialog first starts from the empty edit and the second time from the path
              // just chosen, so the button passes on the edit's current text.
              ExpectOpenFileDialog(kPlayerFilters, "", "/opt/players/vlc");
              form.btnBrowserPlayer->click();
              EXPECT_EQ(Text(form.edtMoviePlayer), "/opt/players/vlc");
              ExpectOpenFileDialog(kPlayerFilters, "/opt/players/vlc", std::nullopt);
              form.btnBrowserPlayer->click();
              EXPECT_EQ(Text(form.edtMoviePlayer), "/opt/players/vlc");
          },
          Click(&TConfigForm::btnOk)});
    EXPECT_EQ(Stored("Play", "Player"), "/opt/players/vlc");
}

TEST_F(ConfigDialogTest, ASaveThatFailsShowsTheStoresErrorAndKeepsTheDialogOpen) {
    // The store cannot be written from here on. A direct SaveSettings() call fetches the error
    // text first, so the test can expect the same message from the dialog without spelling it out.
    FreshRegistry::BlockFolder("not a folder");
    std::string error;
    try {
        GetConfigManager()->SaveSettings();
    } catch (const Exception& e) {
        error = e.Message;
    }
    ASSERT_FALSE(error.empty());
    Open({[&](TDialogForm& dialog) {
              // A failed save is reported under the application's title and as an error, unlike
              // the blank folder box, which carries the dialog's own caption.
              ExpectMessageBox(error, Application->Title, platform::MB_OK | platform::MB_ICONERROR, platform::IDOK);
              Config(dialog).btnOk->click();
              EXPECT_TRUE(Config(dialog).InModal());
          },
          Click(&TConfigForm::btnCancel)});
    // Clears what blocks the store's folder, so that the block does not outlast this test.
    std::filesystem::remove(FreshRegistry::Folder());
}

}  // namespace
