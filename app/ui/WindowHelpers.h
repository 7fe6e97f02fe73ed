#pragma once

class QWidget;

// Brings the window to the front and activates it, as far as the window manager allows.
void ForceForegroundWindow(QWidget* window);

// Gives the widget the program's Japanese user-interface font, one point smaller.
void ApplyVistaFont(QWidget* widget);
