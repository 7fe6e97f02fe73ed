/*
 * Builds the paired sliders and edits for the retry options and keeps them consistent with each
 * other. The widgets themselves hold the whole state, and the struct only carries pointers to
 * them. No signals are connected here: the owning dialog must call the two change functions when a
 * slider moves, and reads the interval through RetryIntervalMinutes.
 */
#include "app/ui/schedule/RetryOptionControls.h"

#include <QLineEdit>
#include <QSlider>

namespace {

QSlider* TrackBar(const char* name, int minimum, int maximum, QWidget* parent) {
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(name);
    bar->setRange(minimum, maximum);
    bar->setTickPosition(QSlider::TicksBelow);
    return bar;
}

QLineEdit* PositionEdit(const char* name, const char* text, QWidget* parent) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setEnabled(false);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setFixedWidth(32);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

}  // namespace

TRetryOptionControls CreateRetryOptionControls(QWidget* parent) {
    TRetryOptionControls controls{};
    controls.tbRetireMinutes = TrackBar("tbRetireMinutes", 0, 60, parent);
    controls.tbRetireMinutes->setValue(0);
    controls.edtRetireMinutes = PositionEdit("edtRetireMinutes", "0", parent);
    // The designer's range of a new track bar is 0 to 10; the minimum became 1.
    controls.tbRetryIntervalMinutes = TrackBar("tbRetryIntervalMinutes", 1, 10, parent);
    controls.tbRetryIntervalMinutes->setValue(1);
    controls.tbRetryIntervalMinutes->setEnabled(false);
    controls.edtRetryIntervalMinutes = PositionEdit("edtRetryIntervalMinutes", "1", parent);
    return controls;
}

// With the retry bar at 8, moving the retire bar to 3 sets the maximum to 3, and Qt pulls the
// position down to 3 and signals the change, which refreshes the other edit. At 0 the range stays
// as it was and the bar is only disabled.
void RetireMinutesChanged(const TRetryOptionControls& controls) {
    const int retire = controls.tbRetireMinutes->value();
    controls.edtRetireMinutes->setText(QString::number(retire));
    controls.edtRetireMinutes->setEnabled(retire > 0);
    // A maximum below the minimum would lower the minimum with it; the bar keeps its range then.
    if (retire >= controls.tbRetryIntervalMinutes->minimum()) controls.tbRetryIntervalMinutes->setMaximum(retire);
    controls.tbRetryIntervalMinutes->setEnabled(retire > 0);
    controls.edtRetryIntervalMinutes->setEnabled(controls.tbRetryIntervalMinutes->isEnabled());
}

void RetryIntervalMinutesChanged(const TRetryOptionControls& controls) {
    controls.edtRetryIntervalMinutes->setText(QString::number(controls.tbRetryIntervalMinutes->value()));
}

// The bar's minimum is 1, so a result of 0 can only mean that retrying is off.
int RetryIntervalMinutes(const TRetryOptionControls& controls) {
    return controls.tbRetireMinutes->value() < 1 ? 0 : controls.tbRetryIntervalMinutes->value();
}
