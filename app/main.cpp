// orbitClip3: the main program.
#include <QIcon>

#include "app/ui/ProgramEntry.h"
#include "platform/gui/EndSessionSignals.h"
#include "platform/gui/ProgramMessageBoxes.h"
#include "platform/gui/QtApplication.h"
#include "platform/gui/QtDispatcher.h"

int main(int argc, char** argv) {
    platform::QtApplication qtApplication(argc, argv);
    QApplication::setWindowIcon(QIcon(":/IMAGE/ICON_ORBITCLIP16_PNG"));
    platform::QtDispatcher dispatcher;
    platform::ProgramMessageBoxes messageBoxes;
    platform::EndSessionSignals endSession;
    return RunMainProgram();
}
