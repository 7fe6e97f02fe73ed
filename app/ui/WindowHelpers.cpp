/*
 * Shows and activates windows and restyles widgets' fonts; both helpers do nothing for a null
 * pointer.
 */
#include "app/ui/WindowHelpers.h"

#include <QWidget>

#include "app/foundation/Utility.h"

namespace {
// From fonts-ipafont-gothic.
constexpr const char* kUserInterfaceFont = "IPAGothic";
}  // namespace

void ForceForegroundWindow(QWidget* window) {
    if (!window) return;
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

void ApplyVistaFont(QWidget* widget) {
    if (!widget || !IsVistaOrLater()) return;
    QFont font = widget->font();
    font.setFamily(kUserInterfaceFont);
    // A font sized in pixels reports -1 and keeps its size; 9 points become 8.
    if (font.pointSizeF() > 1) font.setPointSizeF(font.pointSizeF() - 1);
    widget->setFont(font);
}
