#pragma once

#include "app/ui/PlaceholderForm.h"

// The movie manager, the window of tab 2, between the local disk and a PSP or memory stick. For now
// its entry points only record their calls (app/ui/PlaceholderForm.h).
class TMovieManagerForm : public TPlaceholderForm {
public:
    explicit TMovieManagerForm(QWidget* owner);

    // Refills the local pane from the folder the settings name.
    void RefreshLocalFolder();
};

extern TMovieManagerForm* MovieManagerForm;
