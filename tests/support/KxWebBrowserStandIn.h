#pragma once

#include <string>
#include <vector>

#include "app/ui/browser/KxWebBrowser.h"

// The embedded browser without an engine, for test programs that make the program's windows and
// must start no engine: the same TKxWebBrowser (app/ui/browser/KxWebBrowser.h), linked from the
// library testsupport_browser_standin in place of browser_view. It loads nothing and raises no
// event by itself: it records the calls made on it, answers LocationURL and GetDocumentHtml with
// what the test set, and a test raises any event by calling it, as the engine would:
//
//     TKxWebBrowser& browser = *form->wbBrowser;
//     form->Navigate("http://www.example.test/");
//     EXPECT_EQ(browserstandin::Calls(browser), std::vector<std::string>{"Navigate(http://www.example.test/)"});
//     browserstandin::SetLocation(browser, "http://www.example.test/");
//     browser.OnDocumentComplete(&browser, "http://www.example.test/");
namespace browserstandin {

// The calls made on `browser` so far, in order: "Navigate(<address>)", "GoBack", "GoForward",
// "Refresh", "Stop", "GetDocumentHtml", "RunScript(<script>)".
std::vector<std::string> Calls(const TKxWebBrowser& browser);

// What LocationURL answers from now on ("" at first).
void SetLocation(TKxWebBrowser& browser, const std::string& url);
// What GetDocumentHtml hands its callbacks from now on ("" at first; nullopt where it is longer
// than the callers' limit, counted in bytes); each answer comes from the event loop, as the
// engine's does.
void SetDocumentHtml(TKxWebBrowser& browser, const std::string& html);

}  // namespace browserstandin
