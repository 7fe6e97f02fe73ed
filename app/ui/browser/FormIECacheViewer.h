#pragma once

#include "app/ui/PlaceholderForm.h"

// The browser-cache viewer, the window of tab 3. For now its entry points only record their calls
// (app/ui/PlaceholderForm.h).
class TIECacheViewerForm : public TPlaceholderForm {
public:
    explicit TIECacheViewerForm(QWidget* owner);

    // Turns the selected cached file into a task; `Sender` is the pressed button.
    void AddTasks(QObject* Sender, bool Audio);
};

extern TIECacheViewerForm* IECacheViewerForm;
