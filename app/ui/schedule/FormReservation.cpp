#include "app/ui/schedule/FormReservation.h"

TReservationForm::TReservationForm(QWidget* owner) : TPlaceholderForm(owner, "ReservationForm") {
    SetCaption("番組表");
    resize(584, 362);
}

void TReservationForm::RefreshReservationList() { Record("RefreshReservationList()"); }

void TReservationForm::FormClose(TCloseAction& Action) {
    if (OnClose) OnClose(this, Action);
}
