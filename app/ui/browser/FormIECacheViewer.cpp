#include "app/ui/browser/FormIECacheViewer.h"

TIECacheViewerForm* IECacheViewerForm = nullptr;

TIECacheViewerForm::TIECacheViewerForm(QWidget* owner) : TPlaceholderForm(owner, "IECacheViewerForm") {}

void TIECacheViewerForm::AddTasks(QObject*, bool Audio) { Record("AddTasks(" + BoolText(Audio) + ")"); }
