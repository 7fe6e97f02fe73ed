/*
 * Shows the modal settings dialog and carries values between its controls and the Config object
 * held by the config manager. ShowConfigDialog creates the form; its constructor first builds the
 * five tab pages, then fills the controls from Config, so the defaults set while building survive
 * just where a stored value cannot be shown. The OK handler checks the folders, copies the
 * controls back into Config, saves and sets the modal result. The browse buttons change nothing
 * but the text of their edit. The scheduler's startup box stands apart: it acts at once when
 * clicked and is not part of what OK saves.
 */
#include "app/ui/FormConfig.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/foundation/ConfigManager.h"
#include "app/foundation/Utility.h"
#include "app/ui/FormMain.h"
#include "app/ui/WindowHelpers.h"
#include "common/SiteHosts.h"
#include "platform/gui/FileDialogs.h"
#include "platform/gui/LabeledEdit.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/PathUtils.h"
#include "platform/vcl/SysUtils.h"

namespace {

// These texts are both what the user sees and what is stored: btnOkClick saves the current text,
// and SelectItem looks for the stored text here. Rewording an item makes settings saved with the
// old wording unselectable.
const QStringList kBitrates = {"64k", "80k", "96k", "112k", "128k", "160k", "192k", "224k", "256k", "320k"};
const QStringList kSamplingRates = {"32000", "44100", "48000"};

constexpr const char* kAutoDownloadText =
    "※タスクの自動処理チェックを外すと、タスクウインドウ内で右クリックし、\r\n"
    "個々のファイルに対して「タスクを開始」又は「全てのタスクを開始」を行わないと\r\n"
    "作業が開始されません。";

// The player is a program: its first type lists the files that can run.
const std::vector<platform::FileDialogFilter> kPlayerFilters = {{"実行ファイル", true}, {"すべてのファイル", false}};

// The Text overloads convert between Qt's strings and the settings' strings. fromStdString and
// toStdString both work in UTF-8, so Japanese folder names survive the round trip.
QString Text(const AnsiString& text) { return QString::fromStdString(text); }
AnsiString Text(const QLineEdit* edit) { return AnsiString(edit->text().toStdString()); }
AnsiString Text(const QComboBox* list) { return AnsiString(list->currentText().toStdString()); }

// A password edit that masks with "*", whatever the style's own character.
TLabeledEdit* PasswordEdit(const QString& name, const QString& caption, QWidget* parent) {
    auto* edit = new TLabeledEdit(name, caption, parent);
    edit->setEchoMode(QLineEdit::Password);
    // Qt's style sheets take the mask as a character code, not as a character; 42 is "*".
    edit->setStyleSheet("lineedit-password-character: 42");
    return edit;
}

QCheckBox* CheckBox(const QString& name, const QString& caption, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

QComboBox* FixedList(const QString& name, const QStringList& items, const QString& selected, QWidget* parent) {
    // The list is not editable, so its text is one of the items. `selected` must be among them,
    // else the first item stays current.
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->addItems(items);
    list->setCurrentText(selected);
    return list;
}

// Selects the item equal to `text`; a text the list lacks keeps the selection.
void SelectItem(QComboBox* list, const AnsiString& text) {
    // Returns -1 when nothing matches. With the bitrates, "128k" gives index 4, while "128K" or
    // "100k" gives -1 and leaves the "192k" that BuildDownloadPage selected.
    const int index = list->findText(Text(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) list->setCurrentIndex(index);
}

QLabel* WrappedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Without wrapping, a long sentence would ask for its full width on one line, more than the
    // fixed-size dialog has.
    label->setWordWrap(true);
    return label;
}

// An edit with its "..." button beside it, level with the edit.
QHBoxLayout* EditWithButton(TLabeledEdit* edit, QPushButton* button) {
    auto* row = new QHBoxLayout;
    // Stretch 1 hands all spare width to the edit; the button keeps the fixed width it set itself.
    row->addLayout(edit->Layout(), 1);
    row->addWidget(button, 0, Qt::AlignBottom);
    return row;
}

// The designer's 28 pixels, wider where the font in use draws "..." wider.
class TEllipsisButton : public QPushButton {
public:
    TEllipsisButton(const QString& name, QWidget* parent) : QPushButton("...", parent) {
        setObjectName(name);
        // In a dialog, a focused auto-default button takes over as the default one. Turning that
        // off keeps Enter from opening a file dialog.
        setAutoDefault(false);
        // Measures with the font of this moment; changeEvent measures again when the form's font
        // reaches the button.
        FitWidth();
    }

protected:
    // The constructor of the form applies its font after the buttons exist, so the width from
    // construction may be outdated. FitWidth changes no font and so cannot trigger this branch
    // again.
    void changeEvent(QEvent* event) override {
        QPushButton::changeEvent(event);
        if (event->type() == QEvent::FontChange) FitWidth();
    }

private:
    // Takes the larger of 28 and the text width plus the style's margin and a frame on both sides.
    // With 10 pixels around, a text of 9 gives 19 and the button stays at 28; a text of 24 gives
    // 34.
    void FitWidth() {
        const int around = style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, this) +
                           2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        setFixedWidth(std::max(28, fontMetrics().horizontalAdvance(text()) + around));
    }
};

QPushButton* EllipsisButton(const QString& name, QWidget* parent) { return new TEllipsisButton(name, parent); }

}  // namespace

TConfigForm::TConfigForm(QWidget* owner) : TDialogForm(owner, "ConfigForm") {
    TConfigManager* config = GetConfigManager();
    // A reference to the live settings, not a copy: the account lookups below may add entries to
    // it.
    TAppConfig& settings = config->Config;

    // 1. The layout, the platform's font; the labels of the folder and account edits sit closer.
    BuildControls();
    ApplyVistaFont(this);
    if (IsVistaOrLater()) {
        // Needs the edits that BuildControls made. The player edit is not in this list and keeps
        // its spacing.
        for (TLabeledEdit* edit : {edtDownloadDir, edtIpodDir, edtPcDir, edtPspDir, edtMusicDir, edtWiiDir,
                                   edtNicovideoUserName, edtNicovideoPassword, edtMixiUserName, edtMixiPassword}) {
            edit->SetLabelSpacing(edit->LabelSpacing() - 2);
        }
    }
    // 2. The folders.
    edtDownloadDir->setText(Text(settings.Dirs.Download));
    edtIpodDir->setText(Text(settings.Dirs.iPod));
    edtPcDir->setText(Text(settings.Dirs.Pc));
    edtPspDir->setText(Text(settings.Dirs.Psp));
    edtMusicDir->setText(Text(settings.Dirs.Music));
    edtWiiDir->setText(Text(settings.Dirs.Wii));
    // 3. The radio pair keeps one checked.
    rbAlwaysEncode->setChecked(settings.AudioEncode.AlwaysEncode);
    // Both buttons share one parent, so Qt makes them exclusive: checking one unchecks the other,
    // and the checked one cannot be unchecked by itself. Setting both with opposite values
    // therefore ends right in either order.
    rbExtractMp3->setChecked(!settings.AudioEncode.AlwaysEncode);
    // 4.
    SelectItem(cmbMp3Bitrate, settings.AudioEncode.Mp3Bitrate);
    // A stored value missing from the list leaves the default shown, and OK then stores that
    // default in its place.
    SelectItem(cmbMp3SamplingRate, settings.AudioEncode.Mp3SamplingRate);
    // 5. Looking an account up makes an empty one for the site.
    const TAppConfig::TAccount& nicovideo = settings.Accounts["Nicovideo"];
    edtNicovideoUserName->setText(Text(nicovideo.UserName));
    edtNicovideoPassword->setText(Text(nicovideo.Password));
    chbNicovideoAutoLogin->setChecked(nicovideo.AutoLogin);
    const TAppConfig::TAccount& mixi = settings.Accounts["Mixi"];
    edtMixiUserName->setText(Text(mixi.UserName));
    edtMixiPassword->setText(Text(mixi.Password));
    chbMixiAutoLogin->setChecked(mixi.AutoLogin);
    // 6.
    chbAutoDownload->setChecked(settings.Download.AutoStartTask);
    chbRemoveFlv->setChecked(settings.Download.RemoveFlv);
    edtMoviePlayer->setText(Text(settings.Play.Player));
    chbYoutubeDownloadHQMovie->setChecked(settings.Youtube.DownloadHQMovie);
    // 7. "\r\n" is one line break.
    lblAutoDownload->setText(QString(kAutoDownloadText).replace("\r\n", "\n"));
    // 8.
    pcPage->setCurrentIndex(0);
    // 9.
    chbRegisterToStartup->setChecked(config->IsSchedulerStartupRegistered());
    // 10.
    chbShowLiveRecordingOptionDialog->setChecked(!settings.LiveRecording.AlwaysUseThisOption);
}

// Creates every control before the constructor loads a value. The pages come before the
// connections because the handlers are attached to buttons the pages create.
void TConfigForm::BuildControls() {
    SetCaption("設定");
    SetFixedDialogBorder(520, 352);

    pcPage = new QTabWidget(this);
    pcPage->setObjectName("pcPage");
    // All five tabs in one row, as the designer had them, without scroll buttons.
    pcPage->tabBar()->setStyleSheet("QTabBar::tab { padding: 4px 4px; }");
    pcPage->setUsesScrollButtons(false);
    pcPage->addTab(BuildFolderPage(), "保存フォルダ");
    pcPage->addTab(BuildDownloadPage(), "ダウンロード");
    pcPage->addTab(BuildAccountPage(), "動画サイトアカウント");
    pcPage->addTab(BuildLiveRecordingPage(), "ライブストリーミング録画");
    pcPage->addTab(BuildOtherPage(), "その他");

    btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton("キャンセル", this);
    btnCancel->setObjectName("btnCancel");
    // Keeps OK the default button even while Cancel has the focus.
    btnCancel->setAutoDefault(false);
    for (QPushButton* button : {btnOk, btnCancel}) button->setMinimumWidth(75);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(6, 6, 6, 8);
    // The tabs take all spare height, and the button row stays at the bottom.
    form->addWidget(pcPage, 1);
    form->addLayout(buttons);

    // Bind yields a callable for the member handler; the lambda stores it and passes the clicked
    // button as the handler's Sender.
    connect(btnOk, &QPushButton::clicked, this,
            [handler = Bind(this, &TConfigForm::btnOkClick), this] { handler(btnOk); });
    connect(btnCancel, &QPushButton::clicked, this,
            [handler = Bind(this, &TConfigForm::btnCancelClick), this] { handler(btnCancel); });
    // BuildFolderPage has filled this array by now. All its buttons share BrowseClick, so each
    // lambda captures its own button by value; a reference to the loop variable would dangle after
    // the loop.
    for (QPushButton* button : BrowseButtons) {
        connect(button, &QPushButton::clicked, this,
                [handler = Bind(this, &TConfigForm::BrowseClick), button] { handler(button); });
    }
    connect(btnBrowserPlayer, &QPushButton::clicked, this,
            [handler = Bind(this, &TConfigForm::btnBrowserPlayerClick), this] { handler(btnBrowserPlayer); });
    // clicked, not toggled: setting the box from the entry's state must not run the handler.
    connect(chbRegisterToStartup, &QCheckBox::clicked, this,
            [handler = Bind(this, &TConfigForm::chbRegisterToStartupClick), this] { handler(chbRegisterToStartup); });
}

QWidget* TConfigForm::BuildFolderPage() {
    // Created without a parent, as the other pages are; addTab in BuildControls hands the page to
    // pcPage, which owns it from then on.
    auto* page = new QWidget;
    edtDownloadDir = new TLabeledEdit("edtDownloadDir", "ダウンロード(&F):", page);
    edtIpodDir = new TLabeledEdit("edtIpodDir", "iPod動画(&I):", page);
    edtPcDir = new TLabeledEdit("edtPcDir", "PC動画(&C):", page);
    edtPspDir = new TLabeledEdit("edtPspDir", "PSP動画(&P):", page);
    edtMusicDir = new TLabeledEdit("edtMusicDir", "音楽(&M):", page);
    edtWiiDir = new TLabeledEdit("edtWiiDir", "Wii(&W):", page);
    // In tag order: the name at index n must belong to the edit that FolderEdit(n) returns.
    const char* buttonNames[] = {"btnBrowseDownloadDir", "btnBrowseIpodDir",  "btnBrowsePcDir",
                                 "btnBrowsePspDir",      "btnBrowseMusicDir", "btnBrowseWiiDir"};
    auto* column = new QVBoxLayout(page);
    // FolderEdit reads all six edit pointers on each call, so every edit has to exist before this
    // loop starts.
    for (int tag = 0; tag < 6; ++tag) {
        BrowseButtons[tag] = EllipsisButton(buttonNames[tag], page);
        // BrowseClick reads this number back to find the edit beside the button.
        BrowseButtons[tag]->setProperty("Tag", tag);
        column->addLayout(EditWithButton(FolderEdit(tag), BrowseButtons[tag]));
    }
    column->addStretch(1);
    // Hidden rather than left out: the constructor still loads the Wii folder into the edit and
    // btnOkClick writes it back, so the stored value is kept.
    edtWiiDir->hide();
    BrowseButtons[5]->hide();
    return page;
}

QWidget* TConfigForm::BuildDownloadPage() {
    auto* page = new QWidget;
    chbRemoveFlv = CheckBox("chbRemoveFlv", "変換終了後にダウンロードしたFLVファイルを削除する(&F)", page);

    auto* audio = new QGroupBox("音声のダウンロード", page);
    rbExtractMp3 = new QRadioButton("動画に含まれる音声がMP3なら直接抽出する(&E)", audio);
    rbExtractMp3->setObjectName("rbExtractMp3");
    rbExtractMp3->setChecked(true);
    rbAlwaysEncode = new QRadioButton("常に再変換する(&R)", audio);
    rbAlwaysEncode->setObjectName("rbAlwaysEncode");
    cmbMp3Bitrate = FixedList("cmbMp3Bitrate", kBitrates, "192k", audio);
    cmbMp3SamplingRate = FixedList("cmbMp3SamplingRate", kSamplingRates, "44100", audio);
    auto* bitrateLabel = new QLabel("再変換時のビットレート(&B):", audio);
    // The buddy makes the label's shortcut, Alt+B here, move the focus to the list.
    bitrateLabel->setBuddy(cmbMp3Bitrate);
    auto* samplingRateLabel = new QLabel("再変換時のサンプリングレート(&S):", audio);
    samplingRateLabel->setBuddy(cmbMp3SamplingRate);
    auto* lists = new QGridLayout;
    // The left margin indents the two lists under the radio button they belong to.
    lists->setContentsMargins(18, 0, 0, 0);
    lists->addWidget(bitrateLabel, 0, 0);
    lists->addWidget(cmbMp3Bitrate, 0, 1);
    lists->addWidget(samplingRateLabel, 1, 0);
    lists->addWidget(cmbMp3SamplingRate, 1, 1);
    // Column 2 holds no widget and absorbs the spare width, which keeps labels and lists together
    // on the left.
    lists->setColumnStretch(2, 1);
    auto* audioColumn = new QVBoxLayout(audio);
    audioColumn->addWidget(rbExtractMp3);
    audioColumn->addWidget(rbAlwaysEncode);
    audioColumn->addLayout(lists);

    auto* video = new QGroupBox("動画のダウンロード", page);
    chbYoutubeDownloadHQMovie = CheckBox(
        "chbYoutubeDownloadHQMovie", "動画が高画質対応の場合、自動的に高画質モードでダウンロード(YouTube)(&Y)", video);
    chbYoutubeDownloadHQMovie->setChecked(true);
    auto* videoColumn = new QVBoxLayout(video);
    videoColumn->addWidget(chbYoutubeDownloadHQMovie);
    videoColumn->addWidget(new QLabel("※ブラウザで表示される動画は高画質モードになりません。", video));

    auto* column = new QVBoxLayout(page);
    column->addWidget(chbRemoveFlv);
    column->addWidget(audio);
    column->addWidget(video);
    column->addStretch(1);
    return page;
}

QWidget* TConfigForm::BuildAccountPage() {
    auto* page = new QWidget;
    // The control pointers are taken by reference so that the lambda fills the form's own members.
    // `site` builds the object names: "Mixi" gives "edtMixiUserName", "edtMixiPassword" and
    // "chbMixiAutoLogin".
    const auto account = [page](const QString& caption, const char* host, TLabeledEdit*& userName,
                                TLabeledEdit*& password, QCheckBox*& autoLogin, const QString& site,
                                const QString& userNameCaption, const QString& passwordCaption) {
        auto* group = new QGroupBox(caption + " (" + host + ")", page);
        userName = new TLabeledEdit("edt" + site + "UserName", userNameCaption, group);
        password = PasswordEdit("edt" + site + "Password", passwordCaption, group);
        autoLogin = CheckBox("chb" + site + "AutoLogin", "起動時にログイン", group);
        auto* edits = new QHBoxLayout;
        // The user name gets three fifths of the spare width and the password two fifths, as mail
        // addresses run longer.
        edits->addLayout(userName->Layout(), 3);
        edits->addLayout(password->Layout(), 2);
        auto* column = new QVBoxLayout(group);
        column->addLayout(edits);
        column->addWidget(autoLogin);
        return group;
    };
    auto* column = new QVBoxLayout(page);
    column->addWidget(account("ニコニコ動画", sitehosts::kNicoVideoHost, edtNicovideoUserName, edtNicovideoPassword,
                              chbNicovideoAutoLogin, "Nicovideo", "メールアドレス(&N):", "パスワード(&P):"));
    column->addWidget(account("mixi", sitehosts::kMixiHost, edtMixiUserName, edtMixiPassword, chbMixiAutoLogin, "Mixi",
                              "メールアドレス(&M):", "パスワード(&W):"));
    column->addStretch(1);
    return page;
}

QWidget* TConfigForm::BuildLiveRecordingPage() {
    auto* page = new QWidget;
    chbShowLiveRecordingOptionDialog =
        CheckBox("chbShowLiveRecordingOptionDialog", "録画開始時に設定ウィンドウを表示する", page);
    chbShowLiveRecordingOptionDialog->setChecked(true);
    auto* column = new QVBoxLayout(page);
    column->addWidget(chbShowLiveRecordingOptionDialog);
    column->addStretch(1);
    return page;
}

QWidget* TConfigForm::BuildOtherPage() {
    auto* page = new QWidget;
    chbAutoDownload = CheckBox("chbAutoDownload", "タスクの自動処理(&A)", page);
    chbAutoDownload->setChecked(true);
    // Stays empty until the constructor sets the text with its line breaks converted.
    lblAutoDownload = WrappedLabel("", page);
    lblAutoDownload->setObjectName("lblAutoDownload");
    chbRegisterToStartup =
        CheckBox("chbRegisterToStartup", "コンピューターの起動時にオービットクリップスケジューラーを起動(&S)", page);

    auto* preview = new QGroupBox("動画プレビュー", page);
    edtMoviePlayer = new TLabeledEdit("edtMoviePlayer", "再生に使用する動画プレーヤー(&P)", preview);
    btnBrowserPlayer = EllipsisButton("btnBrowserPlayer", preview);
    auto* previewColumn = new QVBoxLayout(preview);
    previewColumn->addLayout(EditWithButton(edtMoviePlayer, btnBrowserPlayer));

    auto* column = new QVBoxLayout(page);
    column->addWidget(chbAutoDownload);
    column->addWidget(lblAutoDownload);
    column->addSpacing(6);
    column->addWidget(chbRegisterToStartup);
    column->addWidget(WrappedLabel(
        "予約機能を有効にするためには、オービットクリップスケジューラーを起動しておく必要があります。", page));
    column->addWidget(preview);
    column->addStretch(1);
    return page;
}

// Maps a button's tag to its edit: 0 is the download folder, 5 the hidden Wii folder. The order
// must match the button names in BuildFolderPage.
TLabeledEdit* TConfigForm::FolderEdit(int tag) const {
    const std::array<TLabeledEdit*, 6> edits = {edtDownloadDir, edtIpodDir,  edtPcDir,
                                                edtPspDir,      edtMusicDir, edtWiiDir};
    // at() throws std::out_of_range for a tag outside 0 to 5; a negative one becomes a huge index
    // and throws too.
    return edits.at(static_cast<std::size_t>(tag));
}

// Checks first and writes afterwards, so a refused OK leaves Config as it was and the dialog open.
void TConfigForm::btnOkClick(QObject*) {
    // 1. The hidden Wii folder is not asked for.
    for (const TLabeledEdit* edit : {edtDownloadDir, edtIpodDir, edtPcDir, edtPspDir, edtMusicDir}) {
        // Blanks alone count as empty, but Trim serves this test only: " /data " passes and is
        // stored with its blanks.
        if (Trim(Text(edit)).empty()) {
            platform::ShowMessageBox("保存フォルダの設定に未入力の箇所があります。", Caption(),
                                     platform::MB_ICONINFORMATION | platform::MB_OK);
            return;
        }
    }
    // 2. As typed.
    TConfigManager* config = GetConfigManager();
    TAppConfig& settings = config->Config;
    settings.Dirs.Download = Text(edtDownloadDir);
    settings.Dirs.iPod = Text(edtIpodDir);
    settings.Dirs.Pc = Text(edtPcDir);
    settings.Dirs.Psp = Text(edtPspDir);
    settings.Dirs.Music = Text(edtMusicDir);
    settings.Dirs.Wii = Text(edtWiiDir);
    settings.AudioEncode.Mp3Bitrate = Text(cmbMp3Bitrate);
    settings.AudioEncode.Mp3SamplingRate = Text(cmbMp3SamplingRate);
    settings.AudioEncode.AlwaysEncode = rbAlwaysEncode->isChecked();
    // The key must be spelled as in the constructor; another spelling would save to an account the
    // dialog never loads.
    TAppConfig::TAccount& nicovideo = settings.Accounts["Nicovideo"];
    nicovideo.UserName = Text(edtNicovideoUserName);
    nicovideo.Password = Text(edtNicovideoPassword);
    nicovideo.AutoLogin = chbNicovideoAutoLogin->isChecked();
    TAppConfig::TAccount& mixi = settings.Accounts["Mixi"];
    mixi.UserName = Text(edtMixiUserName);
    mixi.Password = Text(edtMixiPassword);
    mixi.AutoLogin = chbMixiAutoLogin->isChecked();
    settings.Download.AutoStartTask = chbAutoDownload->isChecked();
    settings.Download.RemoveFlv = chbRemoveFlv->isChecked();
    settings.Youtube.DownloadHQMovie = chbYoutubeDownloadHQMovie->isChecked();
    settings.Play.Player = Text(edtMoviePlayer);
    // The box asks the opposite of the stored flag: checked means the option window is shown, so
    // AlwaysUseThisOption becomes false. The constructor inverts it the same way.
    settings.LiveRecording.AlwaysUseThisOption = !chbShowLiveRecordingOptionDialog->isChecked();
    // 3. A save that raises leaves the dialog open.
    config->SaveSettings();
    // 4.
    SetModalResult(mrOk);
}

// Typed values are dropped because nothing copies them into Config. A startup shortcut already
// created or removed by its box stays that way.
void TConfigForm::btnCancelClick(QObject*) { SetModalResult(mrCancel); }

void TConfigForm::BrowseClick(QObject* Sender) {
    // A sender without the "Tag" property would read as 0 and so pick the download folder.
    TLabeledEdit* edit = FolderEdit(Sender->property("Tag").toInt());
    const std::optional<std::string> folder =
        platform::BrowseForFolder(this, "フォルダを選択してください。", Text(edit));
    // No folder chosen leaves the edit untouched. A chosen one gets a trailing delimiter if it
    // lacks one, so "/data/music" becomes "/data/music/"; a folder typed by hand gets none.
    if (folder) edit->setText(Text(IncludeTrailingPathDelimiter(AnsiString(*folder))));
}

void TConfigForm::btnBrowserPlayerClick(QObject*) {
    const std::optional<std::string> player = platform::OpenFileName(this, kPlayerFilters, Text(edtMoviePlayer));
    // Takes the path as it comes, without the delimiter BrowseClick adds, since this names a
    // program and not a folder.
    if (player) edtMoviePlayer->setText(QString::fromStdString(*player));
}

// Qt has already flipped the box when clicked arrives, so isChecked() is the state the user wants.
// The shortcut changes here, without waiting for OK.
void TConfigForm::chbRegisterToStartupClick(QObject*) {
    TConfigManager* config = GetConfigManager();
    if (chbRegisterToStartup->isChecked()) {
        config->CreateSchedulerStartupShortcut();
    } else {
        TConfigManager::RemoveSchedulerStartupShortcut();
    }
    // A failed creation shows as the box falling back.
    chbRegisterToStartup->setChecked(config->IsSchedulerStartupRegistered());
}

void ShowConfigDialog() {
    // A new form for each opening, so the controls start from the current Config. The result of
    // ShowModal is not needed, because btnOkClick has saved before it sets mrOk.
    const FormPtr<TConfigForm> form(new TConfigForm(MainForm));
    form->ShowModal();
}
