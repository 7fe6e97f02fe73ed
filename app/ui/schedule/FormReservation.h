#pragma once

#include <functional>

#include "app/ui/PlaceholderForm.h"

// The live-reservation window: the broadcasts' timetables and the reservation list. Shown
// modeless; whoever opens it sets OnClose. For now its entry points only record their calls
// (app/ui/PlaceholderForm.h).
class TReservationForm : public TPlaceholderForm {
public:
    explicit TReservationForm(QWidget* owner);

    // Reloads the reservation list from the live-reservation database.
    void RefreshReservationList();

    std::function<void(QObject* Sender, TCloseAction& Action)> OnClose;

protected:
    void FormClose(TCloseAction& Action) override;
};
