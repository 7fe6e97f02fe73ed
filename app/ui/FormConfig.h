#pragma once

#include <array>

#include "platform/gui/Form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TLabeledEdit;

// The settings dialog: the user-editable settings of GetConfigManager() on five pages. OK
// stores them and saves the settings; the start-up entry of the Scheduler changes at once when
// its box is clicked. Nobody is told of the change: the others read the settings when they need
// them.
class TConfigForm : public TDialogForm {
public:
    explicit TConfigForm(QWidget* owner);

    QTabWidget* pcPage;

    // "保存フォルダ": the output folders, each with its "..." button (Tag 0 to 5 in this order).
    TLabeledEdit* edtDownloadDir;
    TLabeledEdit* edtIpodDir;
    TLabeledEdit* edtPcDir;
    TLabeledEdit* edtPspDir;
    TLabeledEdit* edtMusicDir;
    // Hidden, with its button: there are no Wii formats.
    TLabeledEdit* edtWiiDir;
    std::array<QPushButton*, 6> BrowseButtons;

    // "ダウンロード"
    QCheckBox* chbRemoveFlv;
    QRadioButton* rbExtractMp3;
    QRadioButton* rbAlwaysEncode;
    QComboBox* cmbMp3Bitrate;
    QComboBox* cmbMp3SamplingRate;
    QCheckBox* chbYoutubeDownloadHQMovie;

    // "動画サイトアカウント"
    TLabeledEdit* edtNicovideoUserName;
    TLabeledEdit* edtNicovideoPassword;
    QCheckBox* chbNicovideoAutoLogin;
    TLabeledEdit* edtMixiUserName;
    TLabeledEdit* edtMixiPassword;
    QCheckBox* chbMixiAutoLogin;

    // "ライブストリーミング録画"
    QCheckBox* chbShowLiveRecordingOptionDialog;

    // "その他"
    QCheckBox* chbAutoDownload;
    QLabel* lblAutoDownload;
    QCheckBox* chbRegisterToStartup;
    TLabeledEdit* edtMoviePlayer;
    QPushButton* btnBrowserPlayer;

    QPushButton* btnOk;
    QPushButton* btnCancel;

    // Stores the settings and saves them, then closes; refuses an empty visible output folder.
    void btnOkClick(QObject* Sender);
    void btnCancelClick(QObject* Sender);
    // A "..." button of the folder page: the folder chosen, with a trailing "/".
    void BrowseClick(QObject* Sender);
    void btnBrowserPlayerClick(QObject* Sender);
    // On the user's click only: creates or removes the Scheduler's start-up entry, then shows
    // whether it is there.
    void chbRegisterToStartupClick(QObject* Sender);

private:
    void BuildControls();
    QWidget* BuildFolderPage();
    QWidget* BuildDownloadPage();
    QWidget* BuildAccountPage();
    QWidget* BuildLiveRecordingPage();
    QWidget* BuildOtherPage();
    TLabeledEdit* FolderEdit(int tag) const;
};

// Shows the settings dialog modally over the main window; the caller refreshes what depends on
// the settings afterwards.
void ShowConfigDialog();
