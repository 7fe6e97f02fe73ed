/*
 * Builds the modal dialog that asks how long and how often a live recording is retried, and hands
 * the answer back through its getters or the saved settings. The sliders and edits come from the
 * shared retry helpers, and the handlers pass them back to those helpers as one bundle whenever a
 * slider moves. OK stores the choice in the configuration only while the check box is set; cancel
 * ends the dialog without touching the settings.
 */
#include "app/ui/schedule/FormLiveRecordingOption.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "app/foundation/ConfigManager.h"

namespace {

constexpr int kFontPixels = 11;

}  // namespace

TLiveRecordingOptionForm::TLiveRecordingOptionForm(QWidget* owner) : TDialogForm(owner, "LiveRecordingOptionForm") {
    SetCaption("ライブストリーム録画の設定");
    QFont smaller = font();
    smaller.setPixelSize(kFontPixels);
    setFont(smaller);
    SetFixedDialogBorder(406, 145);

    // RetryControls rebuilds this bundle from the form's own members, so they must be assigned
    // before the slider signals are connected below.
    const TRetryOptionControls retry = CreateRetryOptionControls(this);
    tbRetireMinutes = retry.tbRetireMinutes;
    edtRetireMinutes = retry.edtRetireMinutes;
    tbRetryIntervalMinutes = retry.tbRetryIntervalMinutes;
    edtRetryIntervalMinutes = retry.edtRetryIntervalMinutes;
    Label1 = new QLabel("分間オフライン状態が続くまで", this);
    Label1->setObjectName("Label1");
    Label2 = new QLabel("分おきに再試行する。", this);
    Label2->setObjectName("Label2");
    chbAlwaysUseThisOption = new QCheckBox("この設定を常に使用する(&A)", this);
    chbAlwaysUseThisOption->setObjectName("chbAlwaysUseThisOption");
    btnDownload = new QPushButton("OK", this);
    btnDownload->setObjectName("btnDownload");
    btnDownload->setDefault(true);
    btnCancel = new QPushButton("キャンセル", this);
    btnCancel->setObjectName("btnCancel");
    // In a Qt dialog an auto-default button takes over Enter while it has the focus; with this
    // off, Enter stays with OK.
    btnCancel->setAutoDefault(false);

    auto* bars = new QGridLayout;
    bars->addWidget(tbRetireMinutes, 0, 0);
    bars->addWidget(edtRetireMinutes, 0, 1);
    bars->addWidget(Label1, 0, 2);
    bars->addWidget(tbRetryIntervalMinutes, 1, 0);
    bars->addWidget(edtRetryIntervalMinutes, 1, 1);
    bars->addWidget(Label2, 1, 2);
    bars->setColumnStretch(0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chbAlwaysUseThisOption);
    buttons->addStretch(1);
    buttons->addWidget(btnDownload);
    buttons->addWidget(btnCancel);
    auto* form = new QVBoxLayout(this);
    form->addLayout(bars);
    form->addStretch(1);
    form->addLayout(buttons);

    connect(
        tbRetireMinutes, &QSlider::valueChanged, this,
        [handler = Bind(this, &TLiveRecordingOptionForm::tbRetireMinutesChange), this] { handler(tbRetireMinutes); });
    connect(tbRetryIntervalMinutes, &QSlider::valueChanged, this,
            [handler = Bind(this, &TLiveRecordingOptionForm::tbRetryIntervalMinutesChange), this] {
                handler(tbRetryIntervalMinutes);
            });
    connect(btnDownload, &QPushButton::clicked, this,
            [handler = Bind(this, &TLiveRecordingOptionForm::btnDownloadClick), this] { handler(btnDownload); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

TRetryOptionControls TLiveRecordingOptionForm::RetryControls() const {
    return {tbRetireMinutes, edtRetireMinutes, tbRetryIntervalMinutes, edtRetryIntervalMinutes};
}

int TLiveRecordingOptionForm::GetRetireMinutes() const { return tbRetireMinutes->value(); }

// Asks the shared helper rather than the slider, because the interval depends on the retire
// minutes as well.
int TLiveRecordingOptionForm::GetRetryIntervalMinutes() const { return RetryIntervalMinutes(RetryControls()); }

void TLiveRecordingOptionForm::tbRetireMinutesChange(QObject*) { RetireMinutesChanged(RetryControls()); }

void TLiveRecordingOptionForm::tbRetryIntervalMinutesChange(QObject*) { RetryIntervalMinutesChanged(RetryControls()); }

void TLiveRecordingOptionForm::btnDownloadClick(QObject*) {
    TAppConfig::TLiveRecording& settings = GetConfigManager()->Config.LiveRecording;
    // Written on every OK, so clearing the box ends the standing choice while the stored minutes
    // keep their former values.
    settings.AlwaysUseThisOption = chbAlwaysUseThisOption->isChecked();
    // The options to use from now on: nothing else would set them, and later recordings would
    // run without retrying instead of with the user's choice.
    if (settings.AlwaysUseThisOption) {
        settings.RetireMinutes = GetRetireMinutes();
        settings.RetryIntervalMinutes = GetRetryIntervalMinutes();
    }
    // Last, so the settings are already up to date when the code that opened the dialog goes on.
    SetModalResult(mrOk);
}
