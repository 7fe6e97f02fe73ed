#include "app/ui/browser/FormBrowser.h"

TBrowserForm* BrowserForm = nullptr;

TBrowserForm::TBrowserForm(QWidget* owner) : TPlaceholderForm(owner, "BrowserForm") {}

void TBrowserForm::AddTasks(QObject*, bool Audio) { Record("AddTasks(" + BoolText(Audio) + ")"); }

void TBrowserForm::Navigate(const std::string& Url) { Record("Navigate(" + Url + ")"); }
