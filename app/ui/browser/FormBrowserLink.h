#pragma once

#include "app/ui/PlaceholderForm.h"

// The window of tab 1, which follows an outside browser. For now its entry points only record their
// calls (app/ui/PlaceholderForm.h).
class TBrowserLinkForm : public TPlaceholderForm {
public:
    explicit TBrowserLinkForm(QWidget* owner);

    // Turns the selected rows into tasks; `Sender` is the pressed button.
    void AddTasks(QObject* Sender, bool Audio);
};

extern TBrowserLinkForm* BrowserLinkForm;
