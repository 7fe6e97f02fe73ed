#pragma once

#include <QImage>

#include "app/ui/SkinTables.h"

// The program's own picture for one skin entry or the splash picture, at the entry's size (ARGB32,
// transparent where nothing is drawn). Needs a running QGuiApplication for its fonts.
QImage DrawSkinPicture(const TSkinImageEntry& entry);
