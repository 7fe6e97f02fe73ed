#include "platform/vcl/Application.h"

#include "platform/ui/MessageBox.h"

namespace {
TApplication application;
}

TApplication* Application = &application;

void TApplication::ShowException(const Exception& e) {
    platform::ShowMessageBox(e.Message, Title, platform::MB_OK | platform::MB_ICONERROR);
}
