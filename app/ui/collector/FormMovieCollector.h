#pragma once

#include "app/ui/PlaceholderForm.h"

// The movie collector, the window of tab 4: searches and favourite searches. For now its entry
// points only record their calls (app/ui/PlaceholderForm.h).
class TMovieCollectorForm : public TPlaceholderForm {
public:
    explicit TMovieCollectorForm(QWidget* owner);

    // Shows the favourite-search page, with the favourite-search window docked in it.
    void ShowSchedulePage();
};

extern TMovieCollectorForm* MovieCollectorForm;
