#pragma once

#include "platform/text/AnsiString.h"

class QWidget;
class TVirtualList;

// Layouts of the windows, kept below the settings' product key; `subkey` may hold "\"
// ("Main\Window"). A list's columns: "Column%02d_Width" and "Column%02d_Position" by the
// column's index; loading a missing key changes nothing. A window's restored rectangle ("Left",
// "Top", "Width", "Height") and "Maximized"; loading puts it back inside the work area of its
// screen. Writes raise ERegistryException.
void SaveColumnLayout(const AnsiString& subkey, TVirtualList* tree);
void LoadColumnLayout(const AnsiString& subkey, TVirtualList* tree);
void SaveWindowPlacement(const AnsiString& subkey, QWidget* form);
void LoadWindowPlacement(const AnsiString& subkey, QWidget* form);
