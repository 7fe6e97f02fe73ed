#pragma once

#include <string>

#include "app/ui/PlaceholderForm.h"

// The browser tab, the window of tab 0: the embedded browser and the videos it finds on each page.
// For now its entry points only record their calls (app/ui/PlaceholderForm.h).
class TBrowserForm : public TPlaceholderForm {
public:
    explicit TBrowserForm(QWidget* owner);

    // Turns what the page offers into tasks; `Sender` is the pressed button.
    void AddTasks(QObject* Sender, bool Audio);
    void Navigate(const std::string& Url);
};

extern TBrowserForm* BrowserForm;
