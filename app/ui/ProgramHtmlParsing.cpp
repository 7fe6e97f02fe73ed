/*
 * Registers a handler that shows the parser's failure reason in an error box, and hooks the end of
 * parsing to the application's shutdown.
 */
#include "app/ui/ProgramHtmlParsing.h"

#include <string>

#include "common/WindowMessageNames.h"
#include "platform/gui/GuiApplication.h"
#include "platform/html/HtmlDocument.h"
#include "platform/text/Format.h"
#include "platform/thread/MainThread.h"
#include "platform/ui/MessageBox.h"

void TellWhenPagesCannotBeRead() {
    platform::SetHtmlReaderFailureHandler([](const std::string& reason) {
        // The reason is copied into the queued call, because the handler's reference may be gone
        // when the main thread gets to it.
        platform::QueueOnMainThread([reason] {
            platform::ShowMessageBox(
                platform::Format(
                    "ページを読み取るプログラム HtmlReader が動きません。ページの動画や番組は見つかりません。\n%s",
                    reason),
                windowmessages::kMainWindowCaption, platform::MB_ICONERROR | platform::MB_OK);
        });
    });
}

void ConnectHtmlParsing(TGuiApplication& application) {
    TellWhenPagesCannotBeRead();
    application.OnShutdown = platform::StopHtmlParsing;
}
