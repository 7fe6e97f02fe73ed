#pragma once

class QLineEdit;
class QSlider;
class QWidget;

// The recorder's retry options as the live dialogs show them: how many minutes an offline stream
// is waited for (0 to 60; 0: no retrying) and every how many minutes in that time the recorder
// tries again (1 up to the waiting minutes), each a track bar with a read-only edit showing its
// position. The live-recording options dialog and the reservation pop-up share these handlers.
struct TRetryOptionControls {
    QSlider* tbRetireMinutes;
    QLineEdit* edtRetireMinutes;
    QSlider* tbRetryIntervalMinutes;
    QLineEdit* edtRetryIntervalMinutes;
};

// The four controls as the dialogs are designed, children of `parent` and named after their
// members: the retire bar from 0 to 60 at 0, the retry bar from 1 to 10 at 1 and disabled, and
// beside each a read-only, disabled edit showing its position that never takes the focus.
TRetryOptionControls CreateRetryOptionControls(QWidget* parent);

// The retire bar moved: its edit shows the position; the retry bar's maximum follows it (pulling
// a retry position above it down), and the retry bar and both edits are enabled only above 0.
void RetireMinutesChanged(const TRetryOptionControls& controls);
// The retry bar moved: its edit shows the position.
void RetryIntervalMinutesChanged(const TRetryOptionControls& controls);
// The retry bar's position, or 0 while the retire bar is at 0.
int RetryIntervalMinutes(const TRetryOptionControls& controls);
