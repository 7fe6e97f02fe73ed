#include "app/ui/browser/FormBrowserLink.h"

TBrowserLinkForm* BrowserLinkForm = nullptr;

TBrowserLinkForm::TBrowserLinkForm(QWidget* owner) : TPlaceholderForm(owner, "BrowserLinkForm") {}

void TBrowserLinkForm::AddTasks(QObject*, bool Audio) { Record("AddTasks(" + BoolText(Audio) + ")"); }
