#include "platform/vcl/Application.h"

#include "platform/ui/MessageBox.h"

namespace {
TApplication application;
}

TApplication* Application = &application;

void TApplication::ShowException(const Exception& e) {
    if (e.Message.empty()) return;  // an empty message means the error was already told
    platform::ShowMessageBox(e.Message, Title, platform::MB_OK | platform::MB_ICONERROR);
}
