#include "app/ui/schedule/RetryOptionControls.h"

#include <QLineEdit>
#include <QSlider>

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

int RetryIntervalMinutes(const TRetryOptionControls& controls) {
    return controls.tbRetireMinutes->value() < 1 ? 0 : controls.tbRetryIntervalMinutes->value();
}
