/*
 * Shows broadcast timetables in an embedded browser and turns a click on a programme into a
 * reservation, with the stored reservations listed below. Navigation is intercepted: a niconico
 * link is cancelled and its gate page fetched and parsed in the background, while the Lumicast
 * page is parsed once loaded and its links rewritten to programme indexes that later clicks look
 * up. Both paths end in OfferReservation. pageKind_ decides which rules a navigation meets,
 * fetchBusy_ holds back a second fetch, and discoveryReading_ marks the results of a page already
 * left as stale.
 */
#include "app/ui/schedule/FormReservation.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "app/browser/HtmlElementPath.h"
#include "app/foundation/BackgroundCall.h"
#include "app/foundation/ConfigManager.h"
#include "app/schedule/TimetableLinks.h"
#include "app/ui/FormMain.h"
#include "app/ui/LayoutPersistence.h"
#include "app/ui/WindowHelpers.h"
#include "app/ui/browser/KxWebBrowser.h"
#include "app/ui/controls/KxTransparentSplitter.h"
#include "app/ui/schedule/FormReservationPopup.h"
#include "common/SiteHosts.h"
#include "common/TimeConversion.h"
#include "platform/gui/FormLayout.h"
#include "platform/text/Format.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/Application.h"

namespace {

// Serves as the first size, as the minimum size and as the coordinate space of the layout
// rectangles in the constructor.
constexpr QSize kDesignClient(584, 362);
constexpr int kDesignListHeight = 135;
constexpr const char* kSettingsKey = "Reservation";
constexpr const char* kWindowKey = "Reservation\\Window";
constexpr const char* kListLayoutKey = "Reservation\\ReservationList";
constexpr const char* kListHeightName = "ReservationListHeight";
// Reservations whose start lies further back are no longer fired by the Scheduler.
constexpr std::int64_t kMissedAfterMilliseconds = 30 * 60 * 1000;

const std::string kNicoliveTimetableUrl = std::string("http://") + sitehosts::kNicoLiveHost + "/timetable";
const std::string kLumicastTimetableUrl =
    std::string("http://") + sitehosts::kLumicastWebHost + "/discovery/event/all?filter=featured";

// The label is sized only after the bold font is set, because the second label is placed from the
// measured right edge of the first.
QLabel* TimetableLabel(const char* name, const char* caption, QWidget* parent, QPoint at) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->setCursor(Qt::PointingHandCursor);
    label->adjustSize();
    label->move(at);
    return label;
}

// A script that sets every link below the child `childIndex` of the discovery page's list to
// "lumicast:<programme>": the list is found by the same steps the page reader takes.
QString ProgrammeLinkScript(int childIndex, int programme) {
    // Each step becomes a pair such as ["div",2], meaning the second div among the current
    // element's children; the script treats an index of 0 as 1. Tag names are lowered on both
    // sides, so their case does not matter.
    XTokens steps;
    ParseElementPath(kLumicastProgrammeListPath, steps);
    QString stepList;
    for (const XToken& step : steps) {
        if (!stepList.isEmpty()) stepList += ",";
        stepList += QString("[\"%1\",%2]").arg(QString::fromStdWString(step.TagName).toLower()).arg(step.Index);
    }
    // If a step finds no child, element becomes null and the script ends without changing the
    // page. The steps count matching tags from 1, but childIndex counts all child elements from 0:
    // with childIndex 3 and programme 7, the links under the fourth child become lumicast:7.
    return QString(
               "(function () {"
               "  var element = document.body;"
               "  var steps = [%1];"
               "  for (var s = 0; s < steps.length && element; ++s) {"
               "    var wanted = Math.max(steps[s][1], 1), seen = 0, found = null;"
               "    for (var c = element.firstElementChild; c; c = c.nextElementSibling) {"
               "      if (c.tagName.toLowerCase() === steps[s][0] && ++seen === wanted) { found = c; break; }"
               "    }"
               "    element = found;"
               "  }"
               "  var item = element && element.children[%2];"
               "  if (!item) return;"
               "  var links = item.getElementsByTagName(\"a\");"
               "  for (var i = 0; i < links.length; ++i) links[i].setAttribute(\"href\", \"lumicast:%3\");"
               "})();")
        .arg(stepList)
        .arg(childIndex)
        .arg(programme);
}

}  // namespace

TReservationForm::TReservationForm(QWidget* owner)
    : TForm(owner, "ReservationForm"),
      pnlBrowser(new QWidget(this)),
      wbBrowser(new TKxWebBrowser(pnlBrowser)),
      Splitter1(new TKxTransparentSplitter(this)),
      vstSchedules(new TVirtualList(this, "vstSchedules")),
      sbStatus(new QStatusBar(this)),
      pmReservationMenu(new QMenu(this)) {
    SetCaption("番組表");
    resize(kDesignClient);
    setMinimumSize(kDesignClient);
    ApplyVistaFont(this);

    // The panels and the list must exist before the layout is made, since it reads their heights.
    // The saved placement and columns are applied at the very end, over the design sizes.
    BuildPanels();
    BuildList();

    pnlBrowser->setObjectName("pnlBrowser");
    wbBrowser->setObjectName("wbBrowser");
    wbBrowser->OnBeforeNavigate2 = Bind(this, &TReservationForm::wbBrowserBeforeNavigate2);
    wbBrowser->OnNewWindow2 = Bind(this, &TReservationForm::wbBrowserNewWindow2);
    wbBrowser->OnDocumentComplete = Bind(this, &TReservationForm::wbBrowserDocumentComplete);
    auto* browserLayout = new TFormLayout(pnlBrowser, QSize(584, 50));
    browserLayout->Add(wbBrowser, QRect(0, 0, 584, 50), alClient);

    Splitter1->setObjectName("Splitter1");
    Splitter1->SetAlign(alBottom);
    sbStatus->setObjectName("sbStatus");

    TConfigManager* config = GetConfigManager();
    // The stored height is applied before the list's position is worked out from it. With the
    // default of 135 and a status bar 22 high, listTop is 362 - 22 - 135 = 205, and the splitter
    // takes the three pixels from 202.
    vstSchedules->resize(kDesignClient.width(), config->ReadInteger(kSettingsKey, kListHeightName, kDesignListHeight));
    const int statusHeight = sbStatus->sizeHint().height();
    const int listTop = kDesignClient.height() - statusHeight - vstSchedules->height();
    // Aligned controls at the bottom stack upwards in the order they are added: the status bar
    // lies just below the list.
    auto* layout = new TFormLayout(this, kDesignClient);
    layout->Add(pnlInfo, QRect(0, 0, 584, pnlInfo->height()), alTop);
    layout->Add(Panel1, QRect(0, pnlInfo->height(), 584, Panel1->height()), alTop);
    layout->Add(sbStatus, QRect(0, kDesignClient.height() - statusHeight, 584, statusHeight), alBottom);
    layout->Add(vstSchedules, QRect(0, listTop, 584, vstSchedules->height()), alBottom);
    layout->Add(Splitter1, QRect(0, listTop - 3, 584, 3), alBottom);
    layout->Add(pnlBrowser, QRect(0, 0, 584, 50), alClient);

    LoadWindowPlacement(kWindowKey, this);
    LoadColumnLayout(kListLayoutKey, vstSchedules);
}

TReservationForm::~TReservationForm() {
    // A fetch still running reaches nothing: its end event goes, its transfer stops; so do the
    // readings of pages, whose parses end.
    if (fetch_) {
        fetch_->Detach();
        fetch_->Http.Stop();
        fetch_.reset();
    }
    // Stopping is only a request. The work functions capture shared results and the page text but
    // not the form, so one that is still running does not write into it.
    programmeParse_.request_stop();
    discoveryParse_.request_stop();
}

// --- Building ---------------------------------------------------------------------------------

void TReservationForm::BuildPanels() {
    pnlInfo = new QLabel("下の番組表から、予約を入れたい番組の「タイトル」をクリックしてください。", this);
    pnlInfo->setObjectName("pnlInfo");
    pnlInfo->setAlignment(Qt::AlignCenter);
    pnlInfo->setAutoFillBackground(true);
    // The hint borrows the system's tooltip colours and so follows the theme; the Window colour is
    // painted only because autoFillBackground is on.
    QPalette info = pnlInfo->palette();
    info.setColor(QPalette::Window, info.color(QPalette::ToolTipBase));
    info.setColor(QPalette::WindowText, info.color(QPalette::ToolTipText));
    pnlInfo->setPalette(info);
    pnlInfo->resize(kDesignClient.width(), 25);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setAutoFillBackground(true);
    QPalette black = Panel1->palette();
    black.setColor(QPalette::Window, Qt::black);
    Panel1->setPalette(black);
    Panel1->resize(kDesignClient.width(), 24);
    lblNavigateNicoliveTimetable =
        TimetableLabel("lblNavigateNicoliveTimetable", "ニコニコ生放送番組表", Panel1, QPoint(8, 5));
    // QRect::right is the last pixel inside the label, so adding 17 leaves a gap of 16 pixels.
    lblNavigateLumicastTimetable = TimetableLabel("lblNavigateLumicastTimetable", "Lumicast番組表", Panel1,
                                                  QPoint(lblNavigateNicoliveTimetable->geometry().right() + 17, 5));
    lblNavigateNicoliveTimetable->installEventFilter(this);
    lblNavigateLumicastTimetable->installEventFilter(this);
}

void TReservationForm::BuildList() {
    vstSchedules->SetIndent(0);
    TVirtualTreeOptions options;
    options.MiscOptions = toFullRepaintOnResize | toReportMode;
    options.PaintOptions = toShowDropmark;
    // A right click selects too, so the menu it opens has a row to act on, and multiple selection
    // lets one delete cover several reservations.
    options.SelectionOptions = toFullRowSelect | toMultiSelect | toRightClickSelect;
    vstSchedules->SetTreeOptions(options);
    TVTHeader* header = vstSchedules->Header();
    header->SetHeight(20);
    header->SetOptions(hoColumnResize | hoDrag | hoShowHint | hoVisible);
    // The position of an entry is the column number vstSchedulesGetText switches on, so a change
    // of order here must be made there as well.
    const struct {
        const char* caption;
        int width;
    } columns[] = {{"予約名", 200}, {"予約日時", 150}, {"変換フォーマット", 100}, {"URL", 200}};
    for (const auto& entry : columns) {
        TVirtualTreeColumn* column = header->AddColumn();
        column->SetText(entry.caption);
        column->SetWidth(entry.width);
    }
    vstSchedules->OnGetText = Bind(this, &TReservationForm::vstSchedulesGetText);
    vstSchedules->OnPaintText = Bind(this, &TReservationForm::vstSchedulesPaintText);

    pmReservationMenu->setObjectName("pmReservationMenu");
    miDeleteLiveSchedule = pmReservationMenu->addAction("削除(&D)");
    miDeleteLiveSchedule->setObjectName("miDeleteLiveSchedule");
    connect(miDeleteLiveSchedule, &QAction::triggered, this,
            Bind(this, [this] { miDeleteLiveScheduleClick(miDeleteLiveSchedule); }));
    connect(pmReservationMenu, &QMenu::aboutToShow, this,
            Bind(this, [this] { pmReservationMenuPopup(pmReservationMenu); }));
    vstSchedules->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vstSchedules, &QWidget::customContextMenuRequested, this,
            Bind(this, [this](const QPoint& at) { vstSchedules->PopupMenuAt(*pmReservationMenu, at); }));
}

// Supplies the clicks that plain labels do not signal: releasing the left button on one of the two
// runs its handler. The event goes on to the base filter whether or not it was used.
bool TReservationForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == lblNavigateNicoliveTimetable) {
            CallHandler([this] { lblNavigateNicoliveTimetableClick(lblNavigateNicoliveTimetable); });
        } else if (watched == lblNavigateLumicastTimetable) {
            CallHandler([this] { lblNavigateLumicastTimetableClick(lblNavigateLumicastTimetable); });
        }
    }
    return TForm::eventFilter(watched, event);
}

// --- Showing and closing ----------------------------------------------------------------------

void TReservationForm::FormShow() {
    NavigateNicoliveTimetable();
    RefreshReservationList();
}

// Saves under the same keys the constructor reads. The flag is left as it came, so this handler
// never keeps the window from closing.
void TReservationForm::FormCloseQuery(bool&) {
    SaveWindowPlacement(kWindowKey, this);
    SaveColumnLayout(kListLayoutKey, vstSchedules);
    GetConfigManager()->WriteInteger(kSettingsKey, kListHeightName, vstSchedules->height());
}

void TReservationForm::FormClose(TCloseAction& Action) {
    if (OnClose) OnClose(this, Action);
}

std::wstring TReservationForm::StatusText() const { return sbStatus->currentMessage().toStdWString(); }

void TReservationForm::SetStatusText(const std::wstring& text) {
    if (text.empty()) {
        sbStatus->clearMessage();
    } else {
        // Without a timeout the message stays until it is replaced or cleared, so each step that
        // sets a progress text relies on a later one to remove it.
        sbStatus->showMessage(QString::fromStdWString(text));
    }
}

// A zero timer runs the call once control is back in the event loop, so a modal dialog or an
// exception does not occur inside the browser's navigation callback. The timer is tied to this
// form, so the call is dropped if the form is destroyed first.
void TReservationForm::Post(std::function<void()> call) { QTimer::singleShot(0, this, Bind(this, std::move(call))); }

// --- The timetables ---------------------------------------------------------------------------

void TReservationForm::NavigateNicoliveTimetable() {
    // Set before Navigate, because the navigation handler chooses its rules by this value.
    pageKind_ = NicoliveTimetable;
    wbBrowser->Navigate(kNicoliveTimetableUrl);
}

void TReservationForm::lblNavigateNicoliveTimetableClick(QObject*) {
    SetStatusText(L"");
    // A Lumicast page may still be in the middle of its parse; declaring it left keeps its result
    // from changing links or the status text once the niconico page is shown.
    LeaveDiscoveryPage();
    NavigateNicoliveTimetable();
}

void TReservationForm::lblNavigateLumicastTimetableClick(QObject*) {
    SetStatusText(L"");
    LeaveDiscoveryPage();
    pageKind_ = LumicastTimetable;
    wbBrowser->Navigate(kLumicastTimetableUrl);
}

void TReservationForm::wbBrowserBeforeNavigate2(QObject* Sender, const std::string& URL, bool IsMainFrame,
                                                bool& Cancel) {
    // Here frames and wbDummy meet the same check as the main page, unlike on the Lumicast side.
    if (pageKind_ == NicoliveTimetable) {
        NicoliveNavigation(URL, Cancel);
    } else if (Sender == wbBrowser && IsMainFrame) {
        // Frames, and pages loaded into wbDummy, pass unchecked.
        LumicastNavigation(URL, Cancel);
    }
}

void TReservationForm::NicoliveNavigation(const std::string& url, bool& cancel) {
    if (url == kNicoliveTimetableUrl) return;
    // Ten characters are the length of the word compared below, so JavaScript:void(0) passes in
    // any case of letters. A shorter URL yields a shorter string and cannot match. The unsigned
    // char parameter keeps tolower defined for bytes above 127.
    std::string lower = url.substr(0, 10);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "javascript") return;
    // Cancelled before the busy check, so a click during a fetch neither leaves the timetable nor
    // starts a second transfer. A link without a programme id is cancelled as well, and nothing
    // else happens.
    cancel = true;
    if (fetchBusy_) return;
    const std::optional<std::string> id = NicoliveProgrammeId(url);
    if (!id) return;
    const std::string host = std::string("http://") + sitehosts::kNicoLiveHost;
    // One id gives two addresses: for lv123, /watch/lv123 is kept for the reservation and
    // /gate/lv123 is downloaded for the details. The member holds its value until FetchTerminate
    // reads it, because fetchBusy_ turns further clicks away.
    programmeUrl_ = host + "/watch/" + *id;
    const std::string gate = host + "/gate/" + *id;
    SetStatusText(QString::fromStdString(gate + "をダウンロード中...").toStdWString());
    StartFetch(gate);
}

void TReservationForm::LumicastNavigation(const std::string& url, bool& cancel) {
    // A rewritten link carries an index into programmes_ and names no page to load, so it is
    // always cancelled.
    if (const std::optional<std::string_view> digits = LumicastProgrammeDigits(url)) {
        cancel = true;
        std::int32_t number = 0;
        const auto [end, error] = std::from_chars(digits->data(), digits->data() + digits->size(), number);
        // Digits too large for 32 bits make from_chars report an error, and an index past the list
        // fails the comparison: with three programmes, 2 is taken and 3 is refused.
        if (error == std::errc() && number < static_cast<std::int64_t>(programmes_.size())) {
            // The programme is copied into the call, since a newly loaded page may clear or
            // replace programmes_ before the call runs.
            Post([this, schedule = programmes_[number]] { AddReservation(schedule); });
        } else {
            // Thrown from the posted call and not here, so that it does not unwind through the
            // browser's callback.
            Post([] { throw Exception("indexが有効範囲を超えています。"); });
        }
    } else if (IsLumicastDiscoveryUrl(url)) {
        // A page still being read is being left: its links are not the next page's.
        LeaveDiscoveryPage();
        SetStatusText(L"ページの読み込み中...");
    } else {
        cancel = true;
    }
}

void TReservationForm::wbBrowserNewWindow2(QObject*, TKxWebBrowser*& NewPage, bool&) {
    // Pages that ask for a window of their own get one shared browser, created at the first
    // request. It has the same handlers, so a niconico programme link that opens a new window is
    // still caught, and windows requested from there come back to it.
    if (!wbDummy) {
        // Under the panels, out of sight.
        wbDummy = new TKxWebBrowser(this);
        wbDummy->setObjectName("wbDummy");
        wbDummy->setGeometry(0, 0, 65, 65);
        wbDummy->OnBeforeNavigate2 = Bind(this, &TReservationForm::wbBrowserBeforeNavigate2);
        wbDummy->OnNewWindow2 = Bind(this, &TReservationForm::wbBrowserNewWindow2);
        wbDummy->show();
        wbDummy->lower();
    }
    NewPage = wbDummy;
}

void TReservationForm::wbBrowserDocumentComplete(QObject*, const std::string& URL) {
    // Completion of another address than the one the browser shows, such as a frame's, is passed
    // over; niconico pages need no parsing at all.
    if (pageKind_ != LumicastTimetable || URL != wbBrowser->LocationURL()) return;
    SetStatusText(L"ページの解析中...");
    programmes_.clear();
    // Must come before the number is copied, because it raises it: if the counter stood at 4, this
    // reading is 5. A copy taken earlier would make the reading look stale to itself.
    LeaveDiscoveryPage();
    const unsigned reading = discoveryReading_;
    // The text may arrive after the page has been left, so the number is compared before anything
    // is used. An answer without text is reported as a page over the size limit.
    wbBrowser->GetDocumentHtml(kMaxTimetablePageBytes,
                               Bind(this, [this, reading](const std::optional<std::string>& html) {
                                   if (reading != discoveryReading_) return;
                                   if (!html) throw Exception(kTimetablePageTooLarge);
                                   ReadDiscoveryPage(*html, reading);
                               }));
}

void TReservationForm::ReadDiscoveryPage(const std::string& html, unsigned reading) {
    // Filled by the worker and taken over by the finishing call; the shared pointer keeps it alive
    // for both. Links are only noted here, since the browser's script has to run from the
    // finishing call and not from the worker.
    struct Read {
        std::vector<TLiveSchedule> programmes;
        std::vector<std::pair<int, int>> links;  // (child index, programme)
    };
    const auto read = std::make_shared<Read>();
    discoveryParse_ = RunInBackground(
        [read, html] {
            ParseLumicastEventPage(ParseTimetablePage(html), read->programmes, [&read](int childIndex, int programme) {
                read->links.emplace_back(childIndex, programme);
            });
        },
        Bind(this, [this, read, reading](std::exception_ptr failure) {
            // A page shown since, or another timetable, takes nothing from this one.
            if (reading != discoveryReading_) return;
            // The list is put in place before the links that index it are rewritten. Both happen
            // before a failure is thrown on, so programmes read up to that point can still be
            // clicked; the closing status text is then skipped.
            programmes_ = std::move(read->programmes);
            for (const auto& [childIndex, programme] : read->links) RewriteProgrammeLinks(childIndex, programme);
            if (failure) std::rethrow_exception(failure);
            SetStatusText(L"ページの解析完了");
        }));
}

void TReservationForm::LeaveDiscoveryPage() {
    // Raising the number makes answers already on their way fail their comparison, which holds
    // even if the parse finishes before it notices the stop request.
    ++discoveryReading_;
    discoveryParse_.request_stop();
}

void TReservationForm::RewriteProgrammeLinks(int childIndex, int programme) {
    wbBrowser->RunScript(ProgrammeLinkScript(childIndex, programme).toStdString());
}

// --- A niconico broadcast's page --------------------------------------------------------------

void TReservationForm::StartFetch(const std::string& url) {
    // The former thread object is released here, at the next fetch, and not in FetchTerminate,
    // which is called on its behalf and still reads from it. The handler must be in place before
    // Resume starts the transfer.
    fetch_.reset(new THttpThread());
    fetch_->Url = url;
    fetch_->OnTerminate = Bind(this, &TReservationForm::FetchTerminate);
    fetchBusy_ = true;
    fetch_->Resume();
}

void TReservationForm::ShowStatusError(const Exception& error) {
    SetStatusText(L"エラー: " + QString::fromStdString(error.Message).toStdWString());
}

void TReservationForm::FetchTerminate(TThread*) {
    try {
        if (fetch_->Http.GetStatusCode() != 200) {
            throw Exception(AnsiString(platform::Format("'%s'を取得出来ません。", fetch_->Url)));
        }
    } catch (const Exception& e) {
        // Without this NicoliveNavigation would go on ignoring programme clicks after a failed
        // download.
        fetchBusy_ = false;
        ShowStatusError(e);
        return;
    }
    // Still busy while the page is read: a click meanwhile is passed over as during the fetch. The
    // page goes to the worker as it came, without a copy: copying megabytes into fresh memory takes
    // the main thread a frame or more.
    const auto schedule = std::make_shared<TLiveSchedule>();
    schedule->url = programmeUrl_;
    programmeParse_ =
        RunInBackground([schedule, html = fetch_->Http.TakeResponseText()] { ParseGatePage(html, *schedule); },
                        Bind(this, [this, schedule](std::exception_ptr failure) {
                            // Cleared before the failure is looked at, so a page that cannot be
                            // parsed still lets the next click through.
                            fetchBusy_ = false;
                            try {
                                if (failure) std::rethrow_exception(failure);
                                SetStatusText(L"");
                            } catch (const Exception& e) {
                                ShowStatusError(e);
                                return;
                            }
                            // The call may run after this function has returned, out of reach of
                            // the try block above, so it needs its own to bring errors to the
                            // status bar.
                            AfterReservationWrites([this, schedule] {
                                try {
                                    OfferReservation(*schedule);
                                } catch (const Exception& e) {
                                    ShowStatusError(e);
                                }
                            });
                        }));
}

// --- Reserving --------------------------------------------------------------------------------

void TReservationForm::AddReservation(const TLiveSchedule& schedule) {
    AfterReservationWrites([this, schedule] { OfferReservation(schedule); });
}

// OfferReservation looks for duplicates in the database, so it has to wait for writes still under
// way; asked too early, it could miss a reservation just being stored.
void TReservationForm::AfterReservationWrites(std::function<void()> call) {
    MainForm->GetLiveScheduleDB()->AfterWrites(Bind(this, std::move(call)));
}

void TReservationForm::OfferReservation(const TLiveSchedule& schedule) {
    // Only title, address and start are filled in for the duplicate check; the remaining fields
    // keep their defaults.
    TLiveScheduleDBRow row;
    row.title = schedule.title;
    row.url = schedule.url;
    row.datetime = schedule.start;
    if (MainForm->GetLiveScheduleDB()->Exists(row)) {
        platform::ShowMessageBox("同じ予約がすでに登録されています。", "情報",
                                 platform::MB_ICONINFORMATION | platform::MB_OK);
        return;
    }
    int mode = TReservationPopupForm::Reserve;
    // Start times are kept in UTC, so the local clock is converted before the comparison. It is
    // strict: a programme that starts at this very millisecond can still be reserved.
    if (DateTimeToMilliseconds(schedule.start) < DateTimeToMilliseconds(LocalToUtc(Now()))) {
        if (platform::ShowMessageBox("この放送はすでに始まっています。\nすぐに録画を開始しますか？", "予約録画",
                                     platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES) {
            return;
        }
        mode = TReservationPopupForm::RecordNow;
    }
    const FormPtr<TReservationPopupForm> popup(new TReservationPopupForm(this, schedule, mode));
    if (schedule.memberOnly) popup->lblNicoliveChannelAlert->setVisible(true);
    // Only a confirmed reservation adds a row and needs the Scheduler running; after RecordNow or
    // a cancelled popup neither the list nor the Scheduler is touched.
    if (popup->ShowModal() == mrOk && mode == TReservationPopupForm::Reserve) {
        RefreshReservationList();
        GetConfigManager()->EnsureSchedulerStartup();
        MainForm->StartSchedulerIfNeeded();
    }
}

// --- The reservation list ---------------------------------------------------------------------

void TReservationForm::RefreshReservationList() {
    // Nodes find their row by index, so the rows and the node count are changed together.
    // Invalidate is needed for the case where the count stays the same and only the contents
    // differ.
    MainForm->GetLiveScheduleDB()->SelectAll(&rows_);
    vstSchedules->SetRootNodeCount(static_cast<unsigned>(rows_.size()));
    vstSchedules->Invalidate();
}

void TReservationForm::vstSchedulesGetText(TVirtualList*, TVirtualNode* Node, int Column, TVSTTextType,
                                           std::wstring& CellText) {
    // An index past the rows leaves the cell text as it was passed in, instead of reading beyond
    // the vector.
    if (Node->Index >= rows_.size()) return;
    const TLiveScheduleDBRow& row = rows_[Node->Index];
    switch (Column) {
    case 0: CellText = row.title; break;
    case 1: CellText = QString::fromStdString(DateTimeToStr(UtcToLocal(row.datetime))).toStdWString(); break;
    case 2: CellText = row.format_name; break;
    case 3: CellText = QString::fromStdString(row.url).toStdWString(); break;
    default: break;
    }
}

void TReservationForm::vstSchedulesPaintText(TVirtualList* Sender, QPainter& TargetCanvas, TVirtualNode* Node, int,
                                             TVSTTextType) {
    if (Node->Index >= rows_.size()) return;
    const std::int64_t start = DateTimeToMilliseconds(UtcToLocal(rows_[Node->Index].datetime));
    // Both sides are in local time. A start at 20:00 keeps the normal colour up to and including
    // 20:30 and turns red after that; a selected row takes the highlight's text colour instead.
    if (start >= DateTimeToMilliseconds(Now()) - kMissedAfterMilliseconds) return;
    TargetCanvas.setPen(Sender->Selected(Node) ? Sender->palette().color(QPalette::HighlightedText) : QColor(Qt::red));
}

void TReservationForm::pmReservationMenuPopup(QObject*) {
    // Decided at each opening of the menu, since the selection may have changed since the last
    // one.
    miDeleteLiveSchedule->setEnabled(vstSchedules->SelectedCount() > 0);
}

void TReservationForm::miDeleteLiveScheduleClick(QObject*) {
    std::vector<TDatabaseWrite> deletes;
    // The ids are gathered before any write is asked for, because a refresh renumbers the rows:
    // once row 1 is gone, the former row 2 answers to index 1.
    for (TVirtualNode* node = vstSchedules->GetFirstSelected(); node; node = vstSchedules->GetNextSelected(node)) {
        if (node->Index < rows_.size()) deletes.push_back(TLiveScheduleDB::DeleteWrite(rows_[node->Index].id));
    }
    // Asked for all at once: they are made whatever closes meanwhile, the window or the program.
    // The answer is the main window's, so the window open at their end shows them.
    MainForm->GetLiveScheduleDB()->WriteInTurn(std::move(deletes), Bind(MainForm, [](const Exception* failure) {
                                                   // Refreshed before the failure is shown, so the list
                                                   // behind the message already reflects the deletes
                                                   // that did succeed.
                                                   MainForm->RefreshReservationList();
                                                   if (failure) Application->ShowException(*failure);
                                               }));
}
