/*
 * Lets the user confirm one broadcast and turns it into a stored reservation or an immediate
 * recording. The constructor lays out the controls, fills the format list and restores the options
 * kept from the last confirmed dialog, while slider moves go through the shared retry-option
 * functions. The title, start and address are painted straight onto the form, inside the
 * rectangles of hidden widgets. A click on the button gathers the options into a database row and
 * hands it to the transcoding form or to the schedule database. Both ways end in Reserved, which
 * keeps the options as the next defaults and closes the dialog with OK.
 */
#include "app/ui/schedule/FormReservationPopup.h"

#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTextOption>

#include "app/foundation/ConfigManager.h"
#include "app/foundation/UrlEncoding.h"
#include "app/schedule/LiveScheduleDB.h"
#include "app/ui/FormMain.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/WindowHelpers.h"
#include "common/TimeConversion.h"
#include "platform/text/Format.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/Application.h"

namespace {

// The controls are placed at fixed pixel positions, so the font is sized in pixels too and keeps
// its proportion to them.
constexpr int kFontPixels = 12;

template <class Control>
Control* Named(Control* control, const char* name) {
    control->setObjectName(name);
    return control;
}

// Hidden explicitly, so showing the parent does not show it. A hidden widget keeps its geometry,
// which FormPaint reads as the box for a text.
QWidget* Shape(const char* name, const QRect& bounds, QWidget* parent) {
    auto* shape = Named(new QWidget(parent), name);
    shape->setGeometry(bounds);
    shape->hide();
    return shape;
}

QLabel* Label(const char* name, const QString& caption, const QPoint& at, QWidget* parent) {
    auto* label = Named(new QLabel(caption, parent), name);
    label->move(at);
    // No layout manages the label, so it must be sized to its caption here or it would keep a
    // default size.
    label->adjustSize();
    return label;
}

// Centred at the top of its box, wrapped at words (a word too long for a line anywhere), and
// never drawn outside the box.
void DrawBoxedText(QPainter& canvas, const QString& text, const QFont& font, const QRect& box) {
    QTextOption option(Qt::AlignHCenter | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Saving and restoring confines the clip and the font to this text; otherwise they would stay
    // set on the canvas for whatever is drawn next.
    canvas.save();
    canvas.setClipRect(box);
    canvas.setFont(font);
    canvas.drawText(QRectF(box), text, option);
    canvas.restore();
}

QFont PointFont(const QString& family, int points, bool bold) {
    QFont font(family);
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

}  // namespace

// BuildControls must come first: it creates the controls and connects the slider handlers, so the
// setValue calls below already update the edits and the retry range.
TReservationPopupForm::TReservationPopupForm(QWidget* owner, const TLiveSchedule& schedule, int mode)
    : TDialogForm(owner, "ReservationPopupForm"),
      Url(schedule.url),
      Title(schedule.title),
      Start(schedule.start),
      Mode(mode) {
    BuildControls();
    ApplyVistaFont(this);

    if (Mode == RecordNow) {
        SetCaption("いますぐ録画");
        btnReservation->setText("録画開始");
    }

    // The combo box gets one entry for each element of Formats in the same order, so a combo index
    // is also an index into Formats. The saved selection below and the button's click both rely on
    // that.
    LoadTranscodingItems(Formats, true);
    for (const TFormatItem& format : Formats) cmbFormats->addItem(QString::fromStdString(format.Title));

    // The retire bar first: its handler sets the retry bar's range. Both bars clamp.
    const TAppConfig::TLiveRecordingReservation& defaults = GetConfigManager()->Config.LiveRecordingReservation;
    // With 30 and 20 stored, this raises the retry bar's maximum from 10 to 30, so the 20 fits; in
    // the reverse order it would be cut to 10. A stored interval of 0, kept when retrying was off,
    // becomes the bar's minimum of 1.
    tbRetireMinutes->setValue(defaults.RetireMinutes);
    tbRetryIntervalMinutes->setValue(defaults.RetryIntervalMinutes);

    const auto saved = std::find_if(Formats.begin(), Formats.end(),
                                    [&](const TFormatItem& format) { return format.Title == defaults.FormatName; });
    // If the remembered format is no longer in the list, nothing is selected (-1), and the click
    // asks the user to choose one.
    cmbFormats->setCurrentIndex(saved == Formats.end() ? -1 : static_cast<int>(saved - Formats.begin()));
}

void TReservationPopupForm::BuildControls() {
    SetCaption("予約録画");
    // A fixed border with the close button alone: closing it is the way to cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont designed = font();
    designed.setPixelSize(kFontPixels);
    setFont(designed);
    setFixedSize(460, 329);

    // The boxes stack without overlap: the title ends at 95, the members' alert takes 97 to 115,
    // the start 118 to 138 and the address begins at 138.
    shapeTitle = Shape("shapeTitle", {8, 8, 443, 87}, this);
    shapeDateTime = Shape("shapeDateTime", {8, 118, 443, 20}, this);
    shapeUrl = Shape("shapeUrl", {8, 138, 443, 20}, this);

    lblNicoliveChannelAlert =
        Named(new QLabel("この放送はチャンネル会員限定番組です。", this), "lblNicoliveChannelAlert");
    QFont bold = designed;
    bold.setBold(true);
    lblNicoliveChannelAlert->setFont(bold);
    QPalette red = lblNicoliveChannelAlert->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblNicoliveChannelAlert->setPalette(red);
    lblNicoliveChannelAlert->setAlignment(Qt::AlignCenter);
    lblNicoliveChannelAlert->setGeometry(8, 97, 443, 18);
    lblNicoliveChannelAlert->hide();

    // The panel fills the rest of the fixed form: 164 + 165 = 329, the form's height. Positions of
    // its children are relative to it.
    pnlBottomPanel = Named(new QWidget(this), "pnlBottomPanel");
    pnlBottomPanel->setGeometry(0, 164, 460, 165);
    Label3 = Label("Label3", "変換フォーマット(&F):", {16, 4}, pnlBottomPanel);
    cmbFormats = Named(new QComboBox(pnlBottomPanel), "cmbFormats");
    cmbFormats->setEditable(false);
    cmbFormats->setGeometry(16, 22, 428, 24);
    // The &F in the caption works as a shortcut only through the buddy, which receives the focus.
    Label3->setBuddy(cmbFormats);

    const TRetryOptionControls bars = CreateRetryOptionControls(pnlBottomPanel);
    tbRetireMinutes = bars.tbRetireMinutes;
    tbRetireMinutes->setGeometry(12, 58, 200, 30);
    edtRetireMinutes = bars.edtRetireMinutes;
    edtRetireMinutes->setGeometry(218, 62, 32, 22);
    Label1 = Label("Label1", "分間オフライン状態が続くまで", {256, 66}, pnlBottomPanel);
    tbRetryIntervalMinutes = bars.tbRetryIntervalMinutes;
    tbRetryIntervalMinutes->setGeometry(12, 94, 200, 30);
    edtRetryIntervalMinutes = bars.edtRetryIntervalMinutes;
    edtRetryIntervalMinutes->setGeometry(218, 98, 32, 22);
    Label2 = Label("Label2", "分おきに再試行する。", {256, 102}, pnlBottomPanel);

    btnReservation = Named(new QPushButton("予約", pnlBottomPanel), "btnReservation");
    btnReservation->setGeometry(364, 130, 80, 26);
    btnReservation->setDefault(true);

    // The slider's new value is not passed on: the handlers read it from the bar itself. The
    // connections come last, once the pointers the handlers use are set.
    connect(tbRetireMinutes, &QSlider::valueChanged, this,
            [handler = Bind(this, &TReservationPopupForm::tbRetireMinutesChange), this] { handler(tbRetireMinutes); });
    connect(tbRetryIntervalMinutes, &QSlider::valueChanged, this,
            [handler = Bind(this, &TReservationPopupForm::tbRetryIntervalMinutesChange), this] {
                handler(tbRetryIntervalMinutes);
            });
    connect(btnReservation, &QPushButton::clicked, this,
            [handler = Bind(this, &TReservationPopupForm::btnReservationClick), this] { handler(btnReservation); });
}

TRetryOptionControls TReservationPopupForm::RetryControls() const {
    return {tbRetireMinutes, edtRetireMinutes, tbRetryIntervalMinutes, edtRetryIntervalMinutes};
}

// Lowering the retry bar's maximum can move that bar as well, which then triggers
// tbRetryIntervalMinutesChange from inside this call.
void TReservationPopupForm::tbRetireMinutesChange(QObject*) { RetireMinutesChanged(RetryControls()); }

void TReservationPopupForm::tbRetryIntervalMinutesChange(QObject*) { RetryIntervalMinutesChanged(RetryControls()); }

AnsiString TReservationPopupForm::DateTimeText() const {
    // A start beyond the local calendar (a page's time stamp can say anything) is left blank:
    // raising here would open an error box at every repaint.
    AnsiString local;
    try {
        local = DateTimeToStr(UtcToLocal(Start));
    } catch (const Exception&) {}
    return platform::Format("放送開始: %s", local);
}

// Paints only the three texts; the other controls are widgets that draw themselves. A text too
// tall for its box is cut at the box's edge.
void TReservationPopupForm::FormPaint(QPainter& Canvas) {
    Canvas.setPen(Qt::black);
    const QString family = font().family();
    DrawBoxedText(Canvas, QString::fromStdWString(Title), PointFont(family, 11, true), shapeTitle->geometry());
    DrawBoxedText(Canvas, QString::fromStdString(DateTimeText()), PointFont(family, 9, false),
                  shapeDateTime->geometry());
    DrawBoxedText(Canvas, QString::fromStdWString(platform::Format(L"放送URL: %s", WidenString(Url))),
                  PointFont(family, 9, false), shapeUrl->geometry());
}

void TReservationPopupForm::btnReservationClick(QObject*) {
    const int index = cmbFormats->currentIndex();
    // The test for a negative index must stay first: -1 cast to size_t is a huge number, and at()
    // would throw. Entries of type ftLabel appear in the list but are refused as a choice.
    if (index < 0 || Formats.at(static_cast<std::size_t>(index)).Type == ftLabel) {
        platform::ShowMessageBox("変換フォーマットを選択して下さい。", "入力されていない項目があります",
                                 platform::MB_ICONINFORMATION | platform::MB_OK);
        return;
    }

    TLiveScheduleDBRow row;
    row.title = Title;
    row.url = Url;
    // The start stays in UTC in the row; only DateTimeText converts it for display.
    row.datetime = Start;
    row.retire_minutes = tbRetireMinutes->value();
    // Not read from the bar directly, which shows at least 1 even while retrying is off; the row
    // gets 0 then.
    row.retry_interval_minutes = RetryIntervalMinutes(RetryControls());
    row.format_name = cmbFormats->currentText().toStdWString();
    // An error of either leaves the click: the box shows it and the dialog stays open.
    if (Mode == RecordNow) {
        TranscodingForm->RecordLiveNow(row);
        Reserved(row);
        return;
    }
    // The dialog closes once the reservation is written; until then a second click adds nothing.
    btnReservation->setEnabled(false);
    // The callback holds its own copy of the row, so it does not depend on this click's local
    // variables. A null failure means the row was written; otherwise the error is shown, and the
    // enabled button lets the user try again.
    MainForm->GetLiveScheduleDB()->Add(row, Bind(this, [this, row](const Exception* failure) {
                                           btnReservation->setEnabled(true);
                                           if (failure) {
                                               Application->ShowException(*failure);
                                           } else {
                                               Reserved(row);
                                           }
                                       }));
}

// Reached only after success, so a failed or cancelled dialog leaves the defaults as they were.
// The reference points into the configuration object, which is therefore changed in place.
void TReservationPopupForm::Reserved(const TLiveScheduleDBRow& row) {
    TAppConfig::TLiveRecordingReservation& defaults = GetConfigManager()->Config.LiveRecordingReservation;
    defaults.RetireMinutes = row.retire_minutes;
    defaults.RetryIntervalMinutes = row.retry_interval_minutes;
    defaults.FormatName = ToAnsiString(row.format_name);
    SetModalResult(mrOk);
}
