#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/schedule/LiveScheduleDB.h"
#include "app/schedule/LiveSchedulePages.h"
#include "app/sites/ThreadHttp.h"
#include "platform/gui/Form.h"
#include "platform/gui/VirtualList.h"

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class TKxTransparentSplitter;
class TKxWebBrowser;

// The live timetable window: a browser shows the niconico live timetable or the Lumicast
// discovery page; a click on a broadcast offers it for reservation (the reservation pop-up), and
// the list below shows the stored reservations, which the user may delete. Shown modeless by the
// main window, which sets OnClose.
class TReservationForm : public TForm {
public:
    explicit TReservationForm(QWidget* owner);
    ~TReservationForm() override;

    // The shown timetable.
    enum TPageKind { NicoliveTimetable = 0, LumicastTimetable = 1 };

    QLabel* pnlInfo;
    QWidget* Panel1;
    QLabel* lblNavigateNicoliveTimetable;
    QLabel* lblNavigateLumicastTimetable;
    QWidget* pnlBrowser;
    TKxWebBrowser* wbBrowser;
    // Takes the pages that would open a window of their own; made at the first such page.
    TKxWebBrowser* wbDummy = nullptr;
    TKxTransparentSplitter* Splitter1;
    TVirtualList* vstSchedules;
    QStatusBar* sbStatus;
    QMenu* pmReservationMenu;
    QAction* miDeleteLiveSchedule;

    // Reloads the reservation list from the main window's live-reservation database, at once: the
    // writes of this program reload it once they have run (a delete of the list's, the pop-up's
    // reservation, a recording request's delete).
    void RefreshReservationList();
    // Offers one broadcast for reservation once the reservations' writes before have run, so that
    // what this program deleted or added counts: refuses a duplicate, asks whether to record a
    // begun one now, and shows the reservation pop-up.
    void AddReservation(const TLiveSchedule& schedule);

    std::function<void(QObject* Sender, TCloseAction& Action)> OnClose;

    TPageKind PageKind() const { return pageKind_; }
    std::wstring StatusText() const;
    // The reservations listed, node index = index.
    const std::vector<TLiveScheduleDBRow>& ReservationRows() const { return rows_; }
    // The broadcasts read from the Lumicast page shown.
    const std::vector<TLiveSchedule>& Programmes() const { return programmes_; }

    void lblNavigateNicoliveTimetableClick(QObject* Sender);
    void lblNavigateLumicastTimetableClick(QObject* Sender);
    void wbBrowserBeforeNavigate2(QObject* Sender, const std::string& URL, bool IsMainFrame, bool& Cancel);
    void wbBrowserNewWindow2(QObject* Sender, TKxWebBrowser*& NewPage, bool& Cancel);
    void wbBrowserDocumentComplete(QObject* Sender, const std::string& URL);
    void vstSchedulesGetText(TVirtualList* Sender, TVirtualNode* Node, int Column, TVSTTextType TextType,
                             std::wstring& CellText);
    void vstSchedulesPaintText(TVirtualList* Sender, QPainter& TargetCanvas, TVirtualNode* Node, int Column,
                               TVSTTextType TextType);
    void pmReservationMenuPopup(QObject* Sender);
    void miDeleteLiveScheduleClick(QObject* Sender);

protected:
    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;
    void FormClose(TCloseAction& Action) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPanels();
    void BuildList();
    void SetStatusText(const std::wstring& text);
    // "エラー: " and the error's message.
    void ShowStatusError(const Exception& error);
    // Runs `call` once the writes of the reservations asked before have run, while this window lives.
    void AfterReservationWrites(std::function<void()> call);
    // AddReservation's offer, at once.
    void OfferReservation(const TLiveSchedule& schedule);
    void NavigateNicoliveTimetable();
    void NicoliveNavigation(const std::string& url, bool& cancel);
    void LumicastNavigation(const std::string& url, bool& cancel);
    void StartFetch(const std::string& url);
    void FetchTerminate(TThread* Sender);
    // Runs on the next turn of the event loop, while this window lives: out of the engine's call.
    void Post(std::function<void()> call);
    // Rewrites the links of the Lumicast list's child at `childIndex` to "lumicast:<programme>".
    void RewriteProgrammeLinks(int childIndex, int programme);
    // Reads the discovery page's text on a worker into the broadcasts and their links; the answer
    // counts only while `reading` is the latest.
    void ReadDiscoveryPage(const std::string& html, unsigned reading);
    // What the discovery page being read, or about to be, gave is wanted no more: its answer is
    // dropped and its parse ends.
    void LeaveDiscoveryPage();

    bool fetchBusy_ = false;
    ThreadPtr<THttpThread> fetch_;
    TPageKind pageKind_ = NicoliveTimetable;
    std::vector<TLiveSchedule> programmes_;
    // Counts the discovery pages read and the timetables chosen: an answer of an older one is dropped.
    unsigned discoveryReading_ = 0;
    // Stop the workers that read the latest discovery page and programme page.
    std::stop_source discoveryParse_;
    std::stop_source programmeParse_;
    std::string programmeUrl_;
    std::vector<TLiveScheduleDBRow> rows_;
};
