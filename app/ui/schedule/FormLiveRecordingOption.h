#pragma once

#include "app/ui/schedule/RetryOptionControls.h"
#include "platform/gui/Form.h"

class QCheckBox;
class QLabel;
class QPushButton;

// Asks for the recorder's retry options before a live stream is recorded at once. It always
// opens with no retrying, whatever the settings; with "この設定を常に使用する" checked, OK makes
// the chosen options the ones every later live recording takes without asking.
class TLiveRecordingOptionForm : public TDialogForm {
public:
    explicit TLiveRecordingOptionForm(QWidget* owner);

    QSlider* tbRetireMinutes;
    QLineEdit* edtRetireMinutes;
    QLabel* Label1;
    QSlider* tbRetryIntervalMinutes;
    QLineEdit* edtRetryIntervalMinutes;
    QLabel* Label2;
    QCheckBox* chbAlwaysUseThisOption;
    QPushButton* btnDownload;
    QPushButton* btnCancel;

    // 0 to 60; 0 means no retrying.
    int GetRetireMinutes() const;
    // 0 while the retire minutes are 0, else 1 up to them.
    int GetRetryIntervalMinutes() const;

    void tbRetireMinutesChange(QObject* Sender);
    void tbRetryIntervalMinutesChange(QObject* Sender);
    void btnDownloadClick(QObject* Sender);

private:
    TRetryOptionControls RetryControls() const;
};
