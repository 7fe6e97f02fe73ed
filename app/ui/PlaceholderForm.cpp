/*
 * Paints the striped panel and, while recording is on, appends calls to one list shared by all
 * placeholders. Calls made before RecordCalls(true) are dropped, and switching either way empties
 * the list.
 */
#include "app/ui/PlaceholderForm.h"

#include <QPainter>

#include "app/ui/SkinDraw.h"

TPlaceholderForm::TPlaceholderForm(QWidget* owner, const QString& name) : TForm(owner, name) {
    // Qt may skip erasing the background, because FormPaint fills the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

namespace {

bool recording = false;

}  // namespace

void TPlaceholderForm::RecordCalls(bool record) {
    recording = record;
    Calls().clear();
}

std::vector<std::string>& TPlaceholderForm::Calls() {
    static std::vector<std::string> calls;
    return calls;
}

void TPlaceholderForm::Record(const std::string& call) {
    if (recording) Calls().push_back(objectName().toStdString() + "." + call);
}

void TPlaceholderForm::FormCloseQuery(bool&) { Record("FormCloseQuery"); }

void TPlaceholderForm::FormPaint(QPainter& Canvas) { DrawStripedPanel(Canvas, rect()); }
