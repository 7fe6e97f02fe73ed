#include "app/ui/collector/FormMovieCollector.h"

TMovieCollectorForm* MovieCollectorForm = nullptr;

TMovieCollectorForm::TMovieCollectorForm(QWidget* owner) : TPlaceholderForm(owner, "MovieCollectorForm") {}

void TMovieCollectorForm::ShowSchedulePage() { Record("ShowSchedulePage()"); }
