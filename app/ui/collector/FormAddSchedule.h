#pragma once

#include <string>

#include "platform/gui/Form.h"
#include "platform/vcl/DateTime.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimeEdit;
class TLabeledEdit;

// The dialog in which the user names a favourite search and sets its weekly timetable and its
// transfer to a PSP. It only collects the values: the caller reads them back after OK and writes
// the `schedules` row itself. Made for one use by its owner, which frees it.
class TAddScheduleForm : public TDialogForm {
public:
    // New: every weekday checked, auto execute off (so the days and the time disabled), the time
    // now, the transfer unchecked and disabled.
    explicit TAddScheduleForm(QWidget* owner);

    TLabeledEdit* edtName;
    QCheckBox* chbAutoCopyPSP;
    QGroupBox* GroupBox1;
    QCheckBox* chbAutoExecute;
    QLabel* Label1;
    QTimeEdit* dtpTime;
    QLabel* lblWeek;
    QListWidget* clbWeekFlags;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    void SetScheduleName(const std::wstring& Name);
    std::wstring GetScheduleName() const;
    // Day i (Sunday first) is checked exactly when character i of the text exists and is "1".
    void SetWeekFlags(const std::wstring& Flags);
    // Seven characters, "1" for a checked day and "0" for the others, Sunday first.
    std::wstring GetWeekFlags() const;
    // Checked exactly for "PSP" (whole text, that case).
    void SetAutoCopyDestination(const std::wstring& Destination);
    // "PSP" or empty.
    std::wstring GetAutoCopyDestination() const;
    // Only a PSP format's search may transfer.
    void EnableAutoCopy();
    // The days and the time are enabled exactly while auto execute is on.
    void SetAutoExecute(bool AutoExecute);
    // dtpTime as the time of day of a date-time value (its date part 0), and back.
    TDateTime GetStartTime() const;
    void SetStartTime(TDateTime StartTime);

    // Refuses a blank name, and no day while auto execute is on; otherwise closes with OK.
    void btnOkClick(QObject* Sender);
    void chbAutoExecuteClick(QObject* Sender);

protected:
    void changeEvent(QEvent* event) override;

private:
    // The design's size, larger where the font in use needs more room for the days and texts.
    void FitToTexts();
};
