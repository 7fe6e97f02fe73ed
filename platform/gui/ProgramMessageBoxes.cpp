/*
 * Decides once, at construction, whether boxes_ holds a QtMessageBoxes; on the offscreen platform
 * it stays null.
 */
#include "platform/gui/ProgramMessageBoxes.h"

#include <QGuiApplication>

namespace platform {

ProgramMessageBoxes::ProgramMessageBoxes() {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) boxes_ = std::make_unique<QtMessageBoxes>();
}

ProgramMessageBoxes::~ProgramMessageBoxes() = default;

}  // namespace platform
