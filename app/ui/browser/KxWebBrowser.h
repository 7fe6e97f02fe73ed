#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

class TWebPage;

// The embedded web browser of the browser tab and the live timetable window: a widget that holds
// the web engine's view of one page, with the program's one profile (BrowserProfile.h). The view,
// and with the first one the engine, is made at the first Navigate, so a browser that is only made
// and shown starts nothing; until then LocationURL is "", the history is empty, and the other
// calls do nothing.
//
// Addresses are UTF-8 texts as they go over the wire (percent-encoded); a Navigate address
// without a scheme is completed as a typed one ("www.example.com" → "http://www.example.com").
// The engine keeps its own context menu, drops and script dialogs.
//
// The events carry the names of the system's browser control. They are called inside Qt's event
// handling, so the owner binds them through platform/gui/Bind.h. Main thread only.
//
// The program links this header with one of two bodies: the engine's (library browser_view), or
// the tests' stand-in without an engine (tests/support/KxWebBrowserStandIn.h).
class TKxWebBrowser : public QWidget {
public:
    // OnCommandStateChange's commands.
    static constexpr int CSC_NAVIGATEFORWARD = 1;
    static constexpr int CSC_NAVIGATEBACK = 2;

    explicit TKxWebBrowser(QWidget* parent = nullptr);
    ~TKxWebBrowser() override;

    void Navigate(const std::string& URL);
    // The address of the page shown.
    std::string LocationURL() const;
    void GoBack();
    void GoForward();
    // Loads the page again as a reload does (the cache revalidated).
    void Refresh();
    void Stop();

    // The markup of the page as it is now (its document serialised), handed to `Callback` later;
    // nullopt, without the markup ever being fetched, when the document's markup is longer than
    // `MaxLength` characters (the engine measures it first). An answer that comes after a
    // Navigate, GoBack, GoForward or Refresh, or after another load began, is dropped, so that a
    // caller never takes one page's markup for the next one's.
    void GetDocumentHtml(std::size_t MaxLength, std::function<void(const std::optional<std::string>& Html)> Callback);
    // Runs the script in the page shown, later, in its main frame; its result is dropped. Nothing
    // before the first Navigate.
    void RunScript(const std::string& Script);

    // Before the main frame or a frame goes to an address: by a link, a script, a form or
    // Navigate, not by a server's redirect. `Cancel` keeps the page where it is.
    std::function<void(QObject* Sender, const std::string& URL, bool IsMainFrame, bool& Cancel)> OnBeforeNavigate2;
    // The page asks for a new window (a link's target, window.open). The page opens in the
    // browser the handler sets into `NewPage` (its engine is made as by Navigate); without one, or
    // with `Cancel`, no window opens.
    std::function<void(QObject* Sender, TKxWebBrowser*& NewPage, bool& Cancel)> OnNewWindow2;
    // The main frame's page has loaded: `URL` is LocationURL then. A load that failed (no answer,
    // an HTTP error status, a refused address) and a frame's load complete nothing.
    std::function<void(QObject* Sender, const std::string& URL)> OnDocumentComplete;
    // The main frame's load failed (no answer, an HTTP error status, a refused address): `URL` is
    // the address it went to. A load that was stopped, by Stop or by the next load, fails nothing.
    std::function<void(QObject* Sender, const std::string& URL)> OnNavigateError;
    // The load's progress of `ProgressMax` (100); -1 when the load has ended, however it ended.
    std::function<void(QObject* Sender, int Progress, int ProgressMax)> OnProgressChange;
    // The address of the link under the mouse or the keyboard's focus; "" when it leaves.
    std::function<void(QObject* Sender, const std::wstring& Text)> OnStatusTextChange;
    // After each load, for each command: whether the history allows going forward or back.
    std::function<void(QObject* Sender, int Command, bool Enable)> OnCommandStateChange;
    std::function<void(QObject* Sender, const std::wstring& Text)> OnTitleChange;

private:
    friend class TWebPage;
    class TEngine;

    // The engine's view and page, made at the first call.
    TEngine& Engine();

    std::unique_ptr<TEngine> engine_;
};
