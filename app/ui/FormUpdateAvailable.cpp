/*
 * Builds a small fixed-size dialog that shows the running version above the newest one in
 * read-only fields. The constructor creates the widgets, arranges them and wires both buttons; the
 * version passed in is displayed as given, without being compared with the running one. Either
 * button ends in Close(), the download button after starting xdg-open on the download page.
 */
#include "app/ui/FormUpdateAvailable.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/foundation/Utility.h"
#include "app/ui/FormMain.h"
#include "app/ui/WindowHelpers.h"
#include "common/SiteHosts.h"
#include "platform/process/DetachedStart.h"

namespace {

// Read-only rather than disabled, so the version text can still be selected and copied.
QLineEdit* VersionEdit(const char* name, const AnsiString& version, QWidget* parent) {
    auto* edit = new QLineEdit(QString::fromStdString(version), parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    return edit;
}

QLabel* NamedLabel(const char* name, const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    return label;
}

}  // namespace

TUpdateAvailableForm::TUpdateAvailableForm(QWidget* owner, const AnsiString& newestVersion)
    : TDialogForm(owner, "UpdateAvailableForm") {
    SetCaption("orbitClip3 - 更新のチェック");
    SetFixedDialogBorder(336, 140);
    CentreOver(MainForm);

    Label1 = NamedLabel("Label1", "orbitClip3 の新しいバージョンが利用可能です。", this);
    Label2 = NamedLabel("Label2", "現在使用中のバージョン:", this);
    edtCurrentVersion = VersionEdit("edtCurrentVersion", GetModuleFileVersion(), this);
    Label3 = NamedLabel("Label3", "最新バージョン:", this);
    edtNewVersion = VersionEdit("edtNewVersion", newestVersion, this);
    Button1 = new QPushButton("最新版ダウンロードページへ", this);
    Button1->setObjectName("Button1");
    // A focused auto-default button would take over Enter in a dialog; with this off, Enter stays
    // with btnOk.
    Button1->setAutoDefault(false);
    btnOk = new QPushButton("閉じる", this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnOk->setMinimumWidth(75);
    ApplyVistaFont(this);

    // The grid and the button row have no parent until addLayout hands them to the outer layout,
    // which is installed on this form.
    auto* versions = new QGridLayout;
    versions->setContentsMargins(12, 0, 0, 0);
    versions->addWidget(Label2, 0, 0);
    versions->addWidget(edtCurrentVersion, 0, 1);
    versions->addWidget(Label3, 1, 0);
    versions->addWidget(edtNewVersion, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    auto* form = new QVBoxLayout(this);
    form->addWidget(Label1);
    form->addLayout(versions);
    form->addStretch(1);
    form->addLayout(buttons);

    // The handler gets the button itself as its Sender. Because this is the connection's context
    // object, Qt drops the connection when the form is destroyed.
    connect(btnOk, &QPushButton::clicked, this,
            [handler = Bind(this, &TUpdateAvailableForm::btnOkClick), this] { handler(btnOk); });
    connect(Button1, &QPushButton::clicked, this,
            [handler = Bind(this, &TUpdateAvailableForm::Button1Click), this] { handler(Button1); });
}

void TUpdateAvailableForm::FormShow() { btnOk->setFocus(); }

void TUpdateAvailableForm::btnOkClick(QObject*) { Close(); }

void TUpdateAvailableForm::Button1Click(QObject*) {
    // The desktop's default for the address, as the shell's "open" was; no shell between.
    platform::StartDetached("xdg-open", {"xdg-open", sitehosts::kDownloadPageUrl}, "",
                            {platform::ProgramSearch::PathOnly});
    Close();
}
