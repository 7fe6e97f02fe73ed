#pragma once

#include "app/foundation/TranscodingFormats.h"
#include "app/schedule/LiveScheduleDB.h"
#include "app/schedule/LiveSchedulePages.h"
#include "app/ui/schedule/RetryOptionControls.h"
#include "platform/gui/Form.h"

class QComboBox;
class QLabel;
class QPushButton;

// Confirms one broadcast chosen on a live timetable: shows its title, start and address and asks
// for the conversion format and the recorder's retry options. In reserve mode it stores a
// reservation; in record-now mode (a broadcast that has begun) the task list records it at once.
// Either way the chosen options become the defaults of the next reservation. Shown modally; OK
// after a reservation or recording was made, cancel when closed otherwise.
class TReservationPopupForm : public TDialogForm {
public:
    enum TMode { Reserve = 0, RecordNow = 1 };

    // `mode` 1 records now; any other value reserves.
    TReservationPopupForm(QWidget* owner, const TLiveSchedule& schedule, int mode);

    // Only their rectangles count: the boxes of the three painted texts.
    QWidget* shapeTitle;
    QWidget* shapeDateTime;
    QWidget* shapeUrl;
    // Shown by the caller for a broadcast reserved for the channel's members.
    QLabel* lblNicoliveChannelAlert;
    QWidget* pnlBottomPanel;
    QLabel* Label3;
    QComboBox* cmbFormats;
    QSlider* tbRetireMinutes;
    QLineEdit* edtRetireMinutes;
    QLabel* Label1;
    QSlider* tbRetryIntervalMinutes;
    QLineEdit* edtRetryIntervalMinutes;
    QLabel* Label2;
    QPushButton* btnReservation;

    // The painted line of the start, in local time.
    AnsiString DateTimeText() const;

    void tbRetireMinutesChange(QObject* Sender);
    void tbRetryIntervalMinutesChange(QObject* Sender);
    void btnReservationClick(QObject* Sender);

protected:
    void FormPaint(QPainter& Canvas) override;

private:
    void BuildControls();
    // Keeps the dialog's choices as the next defaults and closes it with OK.
    void Reserved(const TLiveScheduleDBRow& row);
    TRetryOptionControls RetryControls() const;

    std::string Url;
    std::wstring Title;
    TDateTime Start;               // UTC
    TFormatItemContainer Formats;  // in the order of cmbFormats
    int Mode;
};
