#include "app/ui/PlaceholderForm.h"

#include <QPainter>

#include "app/ui/SkinDraw.h"

TPlaceholderForm::TPlaceholderForm(QWidget* owner, const QString& name) : TForm(owner, name) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

std::vector<std::string>& TPlaceholderForm::Calls() {
    static std::vector<std::string> calls;
    return calls;
}

void TPlaceholderForm::Record(const std::string& call) { Calls().push_back(objectName().toStdString() + "." + call); }

void TPlaceholderForm::FormCloseQuery(bool&) { Record("FormCloseQuery"); }

void TPlaceholderForm::FormPaint(QPainter& Canvas) { DrawStripedPanel(Canvas, rect()); }
