/*
 * Builds the schedule dialog's controls, sizes them to the font, and converts between the widgets
 * and the texts and times that callers store. The constructor sets its defaults through the same
 * setters a caller uses, so the day list must be filled before they run. A caller then presets
 * values, runs the dialog modally and reads the getters after mrOk, which btnOkClick gives once
 * the name and the days pass its checks. The auto execute box decides whether the days and the
 * time can be edited.
 */
#include "app/ui/collector/FormAddSchedule.h"

#include <algorithm>
#include <array>

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "app/ui/FormMain.h"
#include "app/ui/WindowHelpers.h"
#include "platform/gui/LabeledEdit.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/SysUtils.h"

namespace {

// The position here is the position in a week flag text, Sunday first: "0100000" checks Monday
// alone.
constexpr std::array<const char*, 7> kWeekdays{"日曜日", "月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日"};
// Seven days at four a column fill the first column and leave three days for the second.
constexpr int kWeekRowsPerColumn = 4;
constexpr int kDesignWeekColumnWidth = 140;
constexpr QSize kDesignSize(333, 355);

// The date part of the value is left out: a start time is a time of day, down to the millisecond.
QTime TimeOfDay(TDateTime value) {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
    DecodeTime(value, hour, minute, second, milliseconds);
    return QTime(hour, minute, second, milliseconds);
}

}  // namespace

TAddScheduleForm::TAddScheduleForm(QWidget* owner)
    : TDialogForm(owner, "AddScheduleForm"),
      edtName(new TLabeledEdit("edtName", "名前(&N)", this)),
      chbAutoCopyPSP(new QCheckBox("ダウンロード後PSPに転送する(&C)", this)),
      GroupBox1(new QGroupBox("お気に入り検索の自動実行", this)),
      chbAutoExecute(new QCheckBox("自動実行(&A)", GroupBox1)),
      Label1(new QLabel("開始時刻(&S)", GroupBox1)),
      dtpTime(new QTimeEdit(GroupBox1)),
      lblWeek(new QLabel("実行する曜日(&W)", GroupBox1)),
      clbWeekFlags(new QListWidget(GroupBox1)),
      btnOk(new QPushButton("OK", this)),
      btnCancel(new QPushButton("キャンセル", this)) {
    SetCaption("お気に入り検索の登録");
    // Placed over the main window, wherever its owner lies.
    CentreOver(MainForm);

    chbAutoCopyPSP->setObjectName("chbAutoCopyPSP");
    GroupBox1->setObjectName("GroupBox1");
    chbAutoExecute->setObjectName("chbAutoExecute");
    Label1->setObjectName("Label1");
    Label1->setBuddy(dtpTime);
    dtpTime->setObjectName("dtpTime");
    dtpTime->setDisplayFormat("H:mm:ss");
    dtpTime->setAttribute(Qt::WA_InputMethodEnabled, false);
    lblWeek->setObjectName("lblWeek");
    lblWeek->setBuddy(clbWeekFlags);
    clbWeekFlags->setObjectName("clbWeekFlags");
    // Two columns: the days run down the first, then the second.
    clbWeekFlags->setFlow(QListView::TopToBottom);
    // With the top-to-bottom flow a new column starts where the list's height runs out, so the
    // height set in FitToTexts is what decides on four rows.
    clbWeekFlags->setWrapping(true);
    clbWeekFlags->setResizeMode(QListView::Adjust);
    // Never a third column behind a scroll bar, which would take the room of the fourth row.
    clbWeekFlags->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const char* day : kWeekdays) {
        // Given the list as its parent, the item is appended to it and owned by it.
        auto* item = new QListWidgetItem(day, clbWeekFlags);
        // Without the selectable flag a click on a day highlights no row; the check mark is the
        // one state a day has.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // An item shows a check box only once it has a check state, so the state is set even
        // though the default flags follow below.
        item->setCheckState(Qt::Unchecked);
    }
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setAutoDefault(false);

    auto* automatic = new QGridLayout(GroupBox1);
    automatic->addWidget(chbAutoExecute, 0, 0, 1, 2);
    automatic->addWidget(Label1, 1, 0);
    automatic->addWidget(dtpTime, 1, 1);
    automatic->addWidget(lblWeek, 2, 0, 1, 2);
    automatic->addWidget(clbWeekFlags, 3, 0, 1, 2);
    automatic->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* form = new QVBoxLayout(this);
    form->addLayout(edtName->Layout());
    form->addWidget(chbAutoCopyPSP);
    form->addWidget(GroupBox1);
    form->addStretch(1);
    form->addLayout(buttons);

    // If this changes the font, changeEvent calls FitToTexts at once; the list and its items have
    // to exist by now.
    ApplyVistaFont(this);
    FitToTexts();
    SetWeekFlags(L"1111111");
    SetStartTime(Now());
    // Goes through the setter, not the box alone, so that the days and the time are disabled with
    // it.
    SetAutoExecute(false);
    chbAutoCopyPSP->setChecked(false);
    chbAutoCopyPSP->setEnabled(false);

    connect(chbAutoExecute, &QCheckBox::clicked, this,
            [handler = Bind(this, &TAddScheduleForm::chbAutoExecuteClick), this] { handler(chbAutoExecute); });
    connect(btnOk, &QPushButton::clicked, this,
            [handler = Bind(this, &TAddScheduleForm::btnOkClick), this] { handler(btnOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TAddScheduleForm::changeEvent(QEvent* event) {
    TDialogForm::changeEvent(event);
    if (event->type() == QEvent::FontChange) FitToTexts();
}

// Works from the inside out: the largest day gives the cell, the cells give the list's size, and
// the layout's minimum then gives the dialog's. It runs again after each font change.
void TAddScheduleForm::FitToTexts() {
    // Each day in full with its box, two columns of four rows, as the font in use draws them.
    const QFontMetrics metrics(clbWeekFlags->font());
    QSize day(kDesignWeekColumnWidth, metrics.height() + 2);
    for (int i = 0; i < clbWeekFlags->count(); ++i) {
        // A hint left from an earlier run would be returned as the measure, and the cells could
        // then never shrink for a smaller font.
        clbWeekFlags->item(i)->setSizeHint(QSize());  // the delegate's own measure
        day = day.expandedTo(clbWeekFlags->sizeHintForIndex(clbWeekFlags->model()->index(i, 0)));
    }
    for (int i = 0; i < clbWeekFlags->count(); ++i) clbWeekFlags->item(i)->setSizeHint(day);
    const int frame = 2 * clbWeekFlags->frameWidth();
    clbWeekFlags->setMinimumWidth(2 * day.width() + frame);
    // With a text height of 15, cells 17 high and a frame of 2, the choice is between 4*15+16 = 76
    // and 4*17+2 = 70: 76 wins and still has no room for a fifth row. Cells 20 high need 82, which
    // wins over 76.
    clbWeekFlags->setFixedHeight(
        std::max(kWeekRowsPerColumn * metrics.height() + 16, kWeekRowsPerColumn * day.height() + frame));
    setFixedSize(kDesignSize.expandedTo(minimumSizeHint()));
}

void TAddScheduleForm::SetScheduleName(const std::wstring& Name) { edtName->setText(QString::fromStdWString(Name)); }

std::wstring TAddScheduleForm::GetScheduleName() const { return edtName->text().toStdWString(); }

void TAddScheduleForm::SetWeekFlags(const std::wstring& Flags) {
    for (int i = 0; i < clbWeekFlags->count(); ++i) {
        // The length is tested first, so a short text is not read past its end: "11" checks Sunday
        // and Monday and clears the other five.
        const bool checked = static_cast<std::size_t>(i) < Flags.size() && Flags[static_cast<std::size_t>(i)] == L'1';
        clbWeekFlags->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

std::wstring TAddScheduleForm::GetWeekFlags() const {
    std::wstring flags;
    for (int i = 0; i < clbWeekFlags->count(); ++i) {
        flags += clbWeekFlags->item(i)->checkState() == Qt::Checked ? L'1' : L'0';
    }
    return flags;
}

void TAddScheduleForm::SetAutoCopyDestination(const std::wstring& Destination) {
    chbAutoCopyPSP->setChecked(Destination == L"PSP");
}

std::wstring TAddScheduleForm::GetAutoCopyDestination() const { return chbAutoCopyPSP->isChecked() ? L"PSP" : L""; }

void TAddScheduleForm::EnableAutoCopy() { chbAutoCopyPSP->setEnabled(true); }

void TAddScheduleForm::SetAutoExecute(bool AutoExecute) {
    chbAutoExecute->setChecked(AutoExecute);
    // setChecked does not emit clicked, so the handler is called by hand to bring the days and the
    // time into step.
    chbAutoExecuteClick(chbAutoExecute);
}

TDateTime TAddScheduleForm::GetStartTime() const {
    const QTime time = dtpTime->time();
    return EncodeTime(time.hour(), time.minute(), time.second(), time.msec());
}

void TAddScheduleForm::SetStartTime(TDateTime StartTime) { dtpTime->setTime(TimeOfDay(StartTime)); }

void TAddScheduleForm::chbAutoExecuteClick(QObject*) {
    const bool automatic = chbAutoExecute->isChecked();
    clbWeekFlags->setEnabled(automatic);
    dtpTime->setEnabled(automatic);
}

void TAddScheduleForm::btnOkClick(QObject*) {
    // A name of blanks alone counts as empty. The trimmed text serves this test only;
    // GetScheduleName returns the name as typed.
    if (Trim(edtName->text().toStdString()).empty()) {
        platform::ShowMessageBox("名前を入力してください。", "未入力項目があります",
                                 platform::MB_ICONINFORMATION | platform::MB_OK);
        return;
    }
    // Without auto execute the days are disabled and may all be clear; with it, such a row would
    // have no day to run on.
    if (chbAutoExecute->isChecked() && GetWeekFlags().find(L'1') == std::wstring::npos) {
        platform::ShowMessageBox("曜日が一つもチェックされていません。", "情報",
                                 platform::MB_ICONINFORMATION | platform::MB_OK);
        return;
    }
    SetModalResult(mrOk);
}
