#include "app/ui/devices/FormMovieManager.h"

TMovieManagerForm* MovieManagerForm = nullptr;

TMovieManagerForm::TMovieManagerForm(QWidget* owner) : TPlaceholderForm(owner, "MovieManagerForm") {}

void TMovieManagerForm::RefreshLocalFolder() { Record("RefreshLocalFolder()"); }
