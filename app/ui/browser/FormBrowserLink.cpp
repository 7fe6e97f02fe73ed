/*
 * Follows an outside browser by polling it and lists the videos of the page it shows. A choice in
 * the drop-down starts a link on a worker; LinkEnded then starts the timer, each tick may start
 * one poll, and PollEnded passes a new address on to the analysis thread. Results come back
 * through handlers bound to the window, so a wait or an analysis has to be abandoned or detached
 * before it is replaced or the window goes. Two states tie this together: browserWait_ admits one
 * browser wait at a time, and movies_ holds what the rows refer to by index.
 */
#include "app/ui/browser/FormBrowserLink.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <array>

#include "app/browser/ThreadHtmlAnalyzer.h"
#include "app/foundation/ConfigManager.h"
#include "app/tasks/TaskRequest.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/LayoutPersistence.h"
#include "app/ui/SkinDraw.h"
#include "app/ui/SkinResource.h"
#include "app/ui/WindowHelpers.h"
#include "app/ui/controls/KxDropDownEdit.h"
#include "app/ui/controls/KxPaintButton.h"
#include "platform/gui/PaintBox.h"
#include "platform/gui/Timer.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/StringList.h"

TBrowserLinkForm* BrowserLinkForm = nullptr;

namespace {

constexpr QSize kDesignClient(776, 500);
// Read in the constructor and written when the window closes; both must use the same key or the
// saved column widths are lost.
constexpr const char* kColumnLayoutKey = "BrowserLink\\MovieInfo";
constexpr const char* kTopic = "WWW_GetWindowInfo";
constexpr const char* kWindowInfoItem = "0xFFFFFFFF";

// The position in this array is the drop-down's item index, which the code tests by number: 0
// unlinks, 1 takes the default browser, and 2 to 5 pick kServices[index - 2]. A new browser
// therefore goes at the end of both arrays.
constexpr std::array<const char*, 6> kLinkItems{"リンクなし", "デフォルトブラウザ", "Internet Explorer",
                                                "Firefox",    "Sleipnir",           "Opera"};
// The services of items 2 to 5.
constexpr std::array<const char*, 4> kServices{"IExplore", "Firefox", "Sleipnir", "Opera"};

constexpr const char* kCannotStartText = "ブラウザを起動できません。";
constexpr const char* kCannotLinkText =
    "ブラウザとリンクできません。\nブラウザを起動した後、お使いのブラウザをリストから選んでください。";
constexpr const char* kTimedOutText = "ブラウザが応答しないため、リンクを解除しました。";
constexpr const char* kConnectingText = "接続中...";
constexpr unsigned kErrorStyle = platform::MB_ICONERROR | platform::MB_OK;

struct ColumnEntry {
    const char* caption;
    int width;
};
// The order fixes the column numbers used elsewhere: 0 is painted as the thumbnail, 1 as the
// title, and 2 must stay equal to kDescriptionColumn.
constexpr std::array<ColumnEntry, 3> kColumns{{{"サムネイル", 200}, {"タイトル", 200}, {"詳細", 90}}};
constexpr int kDescriptionColumn = 2;
constexpr int kDefaultRowHeight = 40;
// Caps the row height, so that a long description or a tall picture cannot fill the list with one
// row.
constexpr int kMaxRowHeight = 500;

// The designer's places of the first line; the layout puts everything else.
constexpr int kLabelLeft = 8;
constexpr int kLabelGap = 6;
constexpr int kDropDownWidth = 160;
constexpr int kEditHeight = 15;
constexpr int kUrlLabelWidth = 40;

// One past the last pixel, unlike QRect::right(), which is one less: x 10 with width 5 gives 15
// here and 14 there. The layout sums below count on this.
int Right(const QRect& rect) { return rect.x() + rect.width(); }
int Bottom(const QRect& rect) { return rect.y() + rect.height(); }

// A text laid out as the list's cells show it: wrapped at word boundaries (anywhere when a word
// is too long) in `width`, line breaks kept. Its height is that of all its lines.
class TCellText {
public:
    // QTextLayout does not break at '\n', so line ends become LineSeparator. "\r\n" is replaced
    // first; otherwise its '\r' would stay in the text.
    TCellText(const std::wstring& text, const QFont& font, qreal width)
        : layout_(QString::fromStdWString(text)
                      .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                      .replace(QLatin1Char('\n'), QChar::LineSeparator),
                  font) {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout_.setTextOption(option);
        layout_.beginLayout();
        // createLine returns an invalid line once the text is used up. The width must be set
        // before the height is read, because it decides how much text the line takes; height_ is
        // at once the top of the next line and the running total.
        for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height_));
            height_ += line.height();
        }
        layout_.endLayout();
    }

    qreal Height() const { return height_; }
    void Draw(QPainter& painter, QPointF at) const { layout_.draw(&painter, at); }

private:
    QTextLayout layout_;
    qreal height_ = 0;
};

// The picture scaled to fit the cell with its proportions, never enlarged, and centred.
QRectF FitThumbnail(QSizeF image, const QRect& cell) {
    // The second step works on the result of the first, and both only shrink, so the picture fits
    // both ways at the end. A 320x240 picture in a 200x40 cell becomes 200x150, then about 53x40.
    if (image.width() > cell.width()) image *= cell.width() / image.width();
    if (image.height() > cell.height()) image *= cell.height() / image.height();
    return QRectF(cell.x() + (cell.width() - image.width()) / 2, cell.y() + (cell.height() - image.height()) / 2,
                  image.width(), image.height());
}

}  // namespace

// The children are built before LoadColumnLayout, which needs the columns that BuildMovieList
// adds. As Qt children of the form they are deleted along with it.
TBrowserLinkForm::TBrowserLinkForm(QWidget* owner)
    : TForm(owner, "BrowserLinkForm"),
      Label2(new QLabel(this)),
      cmbDdeLink(new TKxDropDownEdit(this)),
      pbtnDropDown(new TKxPaintButton(this)),
      pbUrlLabel(new TPaintBox(this)),
      edtUrl(new QLineEdit(this)),
      lblStatus(new QLabel(this)),
      vstMovieInfo(new TVirtualList(this, "vstMovieInfo")),
      tmGetUrl(new TTimer(this)) {
    SetCaption("BrowserLinkForm");
    // FormPaint covers every pixel: nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kDesignClient);
    ApplyVistaFont(this);
    BuildControls();
    BuildMovieList();
    LoadColumnLayout(kColumnLayoutKey, vstMovieInfo);
}

// Neither thread is waited for. The timer stops first so that no further poll starts, then the
// running wait and the analysis are cut off, since their handlers are bound to this window.
TBrowserLinkForm::~TBrowserLinkForm() {
    tmGetUrl->SetEnabled(false);
    AbandonBrowserWait();
    DetachAnalyzer();
}

// --- Building ---------------------------------------------------------------------------------

void TBrowserLinkForm::BuildControls() {
    Label2->setObjectName("Label2");
    Label2->setText("ブラウザとリンク(&D)");
    Label2->setBuddy(cmbDdeLink);
    Label2->setAttribute(Qt::WA_TranslucentBackground);
    // The label takes the size of its text here, because the drop-down's left edge is computed
    // from its width just below.
    Label2->adjustSize();

    // The skin frame is painted by the form outside the field, so the field is moved in by the
    // frame's left and top margins to leave room for it.
    const TSizingMargins& frame = SkinResource.GetMargins("Edit_FrameLeft");
    cmbDdeLink->setObjectName("cmbDdeLink");
    // The text cannot be typed, so the choice comes from the list and its item index stays
    // meaningful.
    cmbDdeLink->setReadOnly(true);
    cmbDdeLink->setFrame(false);
    cmbDdeLink->setGeometry(kLabelLeft + Label2->width() + kLabelGap + frame.Left, frame.Top + 4, kDropDownWidth,
                            kEditHeight);
    Label2->move(kLabelLeft, cmbDdeLink->y() + (kEditHeight - Label2->height()) / 2);
    for (const char* item : kLinkItems) cmbDdeLink->GetItems().Add(item);
    cmbDdeLink->OnChange = Bind(this, &TBrowserLinkForm::cmbDdeLinkChange);

    pbtnDropDown->setObjectName("pbtnDropDown");
    pbtnDropDown->resize(18, 19);
    pbtnDropDown->OnPaint = Bind(this, &TBrowserLinkForm::pbtnDropDownPaint);
    // On the press, so that the press that closed the list does not open it again.
    pbtnDropDown->OnMouseDown = Bind(this, [this](QObject* Sender, const QMouseEvent&) { pbtnDropDownClick(Sender); });

    pbUrlLabel->setObjectName("pbUrlLabel");
    pbUrlLabel->resize(kUrlLabelWidth, kEditHeight + 6);
    pbUrlLabel->OnPaint = Bind(this, &TBrowserLinkForm::pbUrlLabelPaint);

    edtUrl->setObjectName("edtUrl");
    edtUrl->setFrame(false);
    // FormResize reads this height back when it places the field, so it has to be fixed before the
    // first layout.
    edtUrl->setFixedHeight(kEditHeight);
    QPalette palette = edtUrl->palette();
    palette.setColor(QPalette::Base, Qt::white);
    edtUrl->setPalette(palette);
    // Enter reaches edtUrlKeyPress through eventFilter, which needs this registration.
    edtUrl->installEventFilter(this);

    lblStatus->setObjectName("lblStatus");
    lblStatus->setAttribute(Qt::WA_TranslucentBackground);

    tmGetUrl->setObjectName("tmGetUrl");
    tmGetUrl->SetInterval(2000);
    // The timer rests until LinkEnded has an open conversation to poll.
    tmGetUrl->SetEnabled(false);
    tmGetUrl->OnTimer = Bind(this, &TBrowserLinkForm::tmGetUrlTimer);
}

void TBrowserLinkForm::BuildMovieList() {
    vstMovieInfo->setFrameShape(QFrame::NoFrame);
    // Each row stores one 32-bit index into movies_, not the movie itself; MovieOf and
    // AnalyzerMovieFound read and write it with this same type.
    vstMovieInfo->SetNodeDataSize(sizeof(std::uint32_t));
    vstMovieInfo->SetDefaultNodeHeight(kDefaultRowHeight);
    vstMovieInfo->SetIndent(0);
    TVirtualTreeOptions options;
    options.MiscOptions = toFullRepaintOnResize | toReportMode;
    options.PaintOptions = toHideFocusRect | toShowHorzGridLines;
    options.SelectionOptions = toFullRowSelect | toMultiSelect;
    vstMovieInfo->SetTreeOptions(options);

    TVTHeader* header = vstMovieInfo->Header();
    header->SetHeight(20);
    for (const ColumnEntry& entry : kColumns) {
        TVirtualTreeColumn* column = header->AddColumn();
        column->SetText(entry.caption);
        column->SetWidth(entry.width);
    }
    // Together with hoAutoResize this lets the description column take up the width the other
    // columns leave.
    header->SetAutoSizeIndex(kDescriptionColumn);
    header->SetOptions(hoAutoResize | hoColumnResize | hoDrag | hoOwnerDraw | hoVisible);

    vstMovieInfo->OnGetText = Bind(this, &TBrowserLinkForm::vstMovieInfoGetText);
    vstMovieInfo->OnMeasureItem = Bind(this, &TBrowserLinkForm::vstMovieInfoMeasureItem);
    vstMovieInfo->OnAfterCellPaint = Bind(this, &TBrowserLinkForm::vstMovieInfoAfterCellPaint);
    vstMovieInfo->OnHeaderDrawQueryElements = Bind(this, &TBrowserLinkForm::vstMovieInfoHeaderDrawQueryElements);
    vstMovieInfo->OnAdvancedHeaderDraw = Bind(this, &TBrowserLinkForm::vstMovieInfoAdvancedHeaderDraw);
}

// --- Linking ----------------------------------------------------------------------------------

void TBrowserLinkForm::cmbDdeLinkChange(QObject*) {
    // The index is negative while nothing is chosen, and then a running wait is left alone.
    const int item = cmbDdeLink->GetItemIndex();
    if (item < 0) return;
    // Must come before LinkBrowser, which overwrites browserWait_: the old worker would otherwise
    // still report its end here and replace Dde with its own conversation.
    AbandonBrowserWait();
    lblStatus->clear();
    if (item == 0) {
        Unlink();
        return;
    }
    LinkBrowser();
    vstMovieInfo->setFocus();
}

// Expects that no wait is running. The old link is closed and polling stopped before the new
// worker gets its copy of Dde, and the outcome arrives later in LinkEnded, so the caller cannot
// tell yet whether the link worked.
void TBrowserLinkForm::LinkBrowser() {
    const int item = cmbDdeLink->GetItemIndex();
    if (item < 0) return;
    tmGetUrl->SetEnabled(false);
    Dde.CloseLink();
    lblStatus->setText(kConnectingText);
    TDevToolsWaitThread::Work link;
    if (item == 1) {
        link = [](TDevToolsConversation& conversation) {
            conversation.LinkDefaultBrowser();
            // A link has no answer to give; LinkEnded looks at the conversation alone.
            return AnsiString();
        };
    } else {
        // The service is copied into the work, so the worker does not touch the drop-down, which
        // belongs to the main thread. Item 3, for instance, takes kServices[1], "Firefox".
        link = [service =
                    AnsiString(kServices.at(static_cast<std::size_t>(item - 2)))](TDevToolsConversation& conversation) {
            conversation.SetLink(service, kTopic);
            return AnsiString();
        };
    }
    WaitForBrowser(std::move(link), &TBrowserLinkForm::LinkEnded);
}

void TBrowserLinkForm::LinkEnded(TThread* Sender) {
    // The worker changed a copy, so its conversation is taken over here, while the thread object
    // is still there to ask.
    Dde = static_cast<TDevToolsWaitThread*>(Sender)->Conversation();
    // Cleared before the message box and the first poll below. The box runs an event loop in which
    // a new choice could abandon a worker that has already ended, and tmGetUrlTimer returns at
    // once while this pointer is set.
    browserWait_ = nullptr;
    lblStatus->clear();
    if (!Dde.IsOpen()) {
        // Read before the index goes back to 0, because it decides which of the two messages is
        // shown.
        const bool defaultBrowser = cmbDdeLink->GetItemIndex() == 1;
        cmbDdeLink->SetItemIndex(0);
        platform::ShowMessageBox(defaultBrowser ? kCannotStartText : kCannotLinkText, "エラー", kErrorStyle);
        return;
    }
    tmGetUrl->SetEnabled(true);
    // While linked, the field shows the browser's address and is not for typing; Unlink opens it
    // again.
    edtUrl->setReadOnly(true);
    // The first poll goes out at once instead of one timer interval later.
    tmGetUrlTimer(tmGetUrl);
}

// Does not touch browserWait_: each caller has abandoned the wait or seen it end beforehand. The
// address and the list stay as they were.
void TBrowserLinkForm::Unlink() {
    edtUrl->setReadOnly(false);
    tmGetUrl->SetEnabled(false);
    cmbDdeLink->SetItemIndex(0);
    Dde.CloseLink();
}

void TBrowserLinkForm::tmGetUrlTimer(QObject*) {
    // The last poll still waits for its answer.
    if (browserWait_) return;
    // PollEnded does not test for a closed conversation, so a browser that went away during a poll
    // is noticed here, on the next tick.
    if (!Dde.IsOpen()) {
        Unlink();
        return;
    }
    // The timeout is copied when the poll starts, so a change of RequestTimeoutMs counts from the
    // next poll on. With 10 seconds of timeout and a tick every 2, several ticks may pass unused
    // during one slow poll.
    WaitForBrowser(
        [timeoutMs = RequestTimeoutMs](TDevToolsConversation& conversation) {
            return conversation.RequestData(kWindowInfoItem, timeoutMs);
        },
        &TBrowserLinkForm::PollEnded);
}

// Takes the conversation back first, since the timeout is recorded in it, and clears browserWait_
// so that the next tick may poll again.
void TBrowserLinkForm::PollEnded(TThread* Sender) {
    auto* poll = static_cast<TDevToolsWaitThread*>(Sender);
    Dde = poll->Conversation();
    browserWait_ = nullptr;
    if (Dde.TimedOut()) {
        // Every next poll would wait as long again.
        Unlink();
        lblStatus->setText(kTimedOutText);
        return;
    }
    TStringList items;
    // The answer is a comma-separated list whose first item is the page's address. An empty answer
    // gives no items, and the address and the list stay unchanged.
    items.SetCommaText(poll->Answer());
    if (items.Count() > 0) SetLinkedUrl(items[0]);
}

// Overwrites browserWait_ without looking at it, so callers must make sure that no wait is
// running. The end handler is set before Start; a quick worker could otherwise finish unheard.
void TBrowserLinkForm::WaitForBrowser(TDevToolsWaitThread::Work work, void (TBrowserLinkForm::*ended)(TThread*)) {
    browserWait_ = NewThread<TDevToolsWaitThread>(Dde, std::move(work));
    browserWait_->OnTerminate = Bind(this, ended);
    browserWait_->Start();
}

// Does nothing without a running wait, so it can be called at any time. It does not block until
// the worker ends.
void TBrowserLinkForm::AbandonBrowserWait() {
    if (!browserWait_) return;
    browserWait_->Abandon();
    browserWait_ = nullptr;
}

void TBrowserLinkForm::SetLinkedUrl(const AnsiString& Url) {
    const QString url = QString::fromStdString(Url);
    // The comparison with the field is what keeps a page that stays open from being analysed again
    // at each poll.
    if (url == edtUrl->text()) return;
    edtUrl->setText(url);
    AnalyzeUrl(Url);
}

// --- Analysis ---------------------------------------------------------------------------------

void TBrowserLinkForm::AnalyzeUrl(const AnsiString& Url) {
    // At most one analysis reports to this window: the previous one is cut off before its pointer
    // is overwritten, and the handlers are in place before the new thread starts.
    DetachAnalyzer();
    auto* analyzer = NewThread<THtmlAnalyzerThread>();
    analyzer->OnMovieFound = Bind(this, &TBrowserLinkForm::AnalyzerMovieFound);
    analyzer->OnTerminate = Bind(this, &TBrowserLinkForm::AnalyzerTerminate);
    analyzer->OnAccountNeeded = Bind(this, &TBrowserLinkForm::AnalyzerAccountNeeded);
    analyzer->SetUrl(Url);
    analyzer_ = analyzer;
    // The old rows are not removed yet; AnalyzerMovieFound clears them when the first video
    // arrives. A page without videos thus leaves the previous list standing.
    newPage_ = true;
    analyzer->Start();
}

void TBrowserLinkForm::DetachAnalyzer() {
    if (!analyzer_) return;
    analyzer_->Detach();
    analyzer_ = nullptr;
}

void TBrowserLinkForm::AnalyzerMovieFound(const TMovieInfo& Info) {
    // Runs once per analysis, on its first video. Rows and movies_ are emptied together because
    // the rows are indexes into it.
    if (newPage_) {
        vstMovieInfo->Clear();
        movies_.clear();
        newPage_ = false;
        TranscodingForm->EnableDownloadButtons(false);
    }
    movies_.push_back(Info);
    // The movie is already stored, so its index is the size less one: the third video gets 2.
    TVirtualNode* node = vstMovieInfo->AddChild(nullptr);
    *vstMovieInfo->GetNodeData<std::uint32_t>(node) = static_cast<std::uint32_t>(movies_.size() - 1);
    TranscodingForm->EnableDownloadButtons(!movies_.empty());
}

// The thread frees itself, so the pointer is dropped here; a later DetachAnalyzer would otherwise
// use a dead object.
void TBrowserLinkForm::AnalyzerTerminate(TThread*) { analyzer_ = nullptr; }

// The answer goes back through the reference parameters: Ok tells whether the configuration had an
// account for Key. The user is not asked here.
void TBrowserLinkForm::AnalyzerAccountNeeded(const AnsiString& Key, AnsiString& User, AnsiString& Password, bool& Ok) {
    Ok = GetConfigManager()->GetAccount(Key, User, Password);
}

// --- Tasks ------------------------------------------------------------------------------------

void TBrowserLinkForm::AddTasks(QObject*, bool Audio) {
    if (vstMovieInfo->SelectedCount() == 0) {
        platform::ShowMessageBox("ダウンロードする動画を選択してください。", "動画が選択されていません",
                                 platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    // Copied first: a box or the recording options may run the event loop, and a poll there may
    // replace the list.
    std::vector<TMovieInfo> selected;
    for (TVirtualNode* node = vstMovieInfo->GetFirstSelected(); node; node = vstMovieInfo->GetNextSelected(node)) {
        // MovieOf points into movies_, and that pointer is good only until the vector changes,
        // hence the copy.
        if (const TMovieInfo* movie = MovieOf(node)) selected.push_back(*movie);
    }
    for (const TMovieInfo& movie : selected) {
        // A live broadcast has its own entry point, which takes the address without the title;
        // other videos go through an ordinary request.
        if (movie.isLive) {
            TranscodingForm->AddLiveRecordingTask(movie.url, Audio, true);
        } else {
            TTaskRequest request;
            request.Title = movie.title;
            request.Url = movie.url;
            request.AudioOnly = Audio;
            // A refusal of one row does not stop the others.
            TranscodingForm->AddTaskRequest(request);
        }
    }
}

// --- The list ---------------------------------------------------------------------------------

const TMovieInfo* TBrowserLinkForm::MovieOf(TVirtualNode* Node) const {
    // Gives null for a missing node and for an index outside movies_, so callers test one result
    // for both. The pointer is borrowed and must not be kept across a change of the list.
    if (!Node) return nullptr;
    const std::uint32_t index = *vstMovieInfo->GetNodeData<std::uint32_t>(Node);
    return index < movies_.size() ? &movies_[index] : nullptr;
}

void TBrowserLinkForm::vstMovieInfoGetText(TVirtualList*, TVirtualNode*, int, TVSTTextType, std::wstring&) {
    // Every cell is painted in vstMovieInfoAfterCellPaint.
}

// A thumbnail replaces the incoming height, even with a smaller one, while a description can only
// raise it. A thumbnail of 90 with a description of 130 gives 130, and a description of 700 gives
// 500. With neither, the incoming height stays, up to the cap.
void TBrowserLinkForm::vstMovieInfoMeasureItem(TVirtualList* Sender, TVirtualNode* Node, int& NodeHeight) {
    const TMovieInfo* movie = MovieOf(Node);
    if (!movie) return;
    if (movie->thumbnail && !movie->thumbnail->GetImage().isNull()) {
        NodeHeight = movie->thumbnail->GetImage().height();
    }
    if (!movie->description.empty()) {
        // The text is laid out at the column's current width, because the wrapping, and so the
        // height, depends on it.
        const int width = Sender->Header()->Column(kDescriptionColumn)->Width();
        const TCellText text(movie->description, Sender->font(), width);
        NodeHeight = std::max(NodeHeight, static_cast<int>(std::min<qreal>(text.Height(), kMaxRowHeight)));
    }
    NodeHeight = std::min(NodeHeight, kMaxRowHeight);
}

void TBrowserLinkForm::vstMovieInfoAfterCellPaint(TVirtualList* Sender, QPainter& TargetCanvas, TVirtualNode* Node,
                                                  int Column, const QRect& CellRect) {
    const TMovieInfo* movie = MovieOf(Node);
    if (!movie) return;
    if (Column == 0) {
        if (!movie->thumbnail || movie->thumbnail->GetImage().isNull()) return;
        const QImage& image = movie->thumbnail->GetImage();
        TargetCanvas.setRenderHint(QPainter::SmoothPixmapTransform);
        TargetCanvas.drawImage(FitThumbnail(image.size(), CellRect), image);
        return;
    }
    if (Column != 1 && Column != 2) return;
    const TCellText text(Column == 1 ? movie->title : movie->description, TargetCanvas.font(), CellRect.width());
    // Black is kept on a selected row while the list lacks the focus; white is for the focused
    // list's highlight.
    const bool highlighted = Sender->Selected(Node) && Sender->hasFocus();
    TargetCanvas.setPen(highlighted ? Qt::white : Qt::black);
    // Text taller than its cell would otherwise run over the neighbouring rows.
    TargetCanvas.setClipRect(CellRect);
    // For text taller than the cell the offset is negative and both ends are cut alike: 600 high
    // in a cell of 500 starts 50 above it.
    text.Draw(TargetCanvas, QPointF(CellRect.x(), CellRect.y() + (CellRect.height() - text.Height()) / 2));
}

void TBrowserLinkForm::vstMovieInfoHeaderDrawQueryElements(TVirtualList*, THeaderPaintInfo&,
                                                           THeaderPaintElements& Elements) {
    // Claims the background alone for vstMovieInfoAdvancedHeaderDraw; the list goes on drawing the
    // other header elements.
    Elements = hpeBackground;
}

void TBrowserLinkForm::vstMovieInfoAdvancedHeaderDraw(TVirtualList* Sender, THeaderPaintInfo& PaintInfo,
                                                      THeaderPaintElements Elements) {
    DrawListHeaderBackground(Sender, PaintInfo, Elements);
}

// --- Layout and painting ----------------------------------------------------------------------

void TBrowserLinkForm::FormShow() {
    // The download buttons belong to TranscodingForm and are shared with other windows, so they
    // are set again for this list whenever the window is shown.
    TranscodingForm->EnableDownloadButtons(!movies_.empty());
    const QRect link = cmbDdeLink->geometry();
    // Uses fixed distances of 3 around the field: a field at x 100, y 8, 160 wide and 15 high puts
    // the button at x 263, y 5, with a height of 21.
    pbtnDropDown->setGeometry(Right(link) + 3, link.y() - 3, pbtnDropDown->width(), link.height() + 6);
    const QRect url = edtUrl->geometry();
    pbUrlLabel->setGeometry(url.x() - 3 - pbUrlLabel->width(), url.y() - 3, pbUrlLabel->width(), url.height() + 6);
}

// Works from top to bottom, each line placed from the geometry of the one before: drop-down,
// button and status, then the URL row, then the list. Reordering the steps would use stale
// positions.
void TBrowserLinkForm::FormResize() {
    const TSizingMargins& edit = SkinResource.GetMargins("Edit_FrameLeft");
    const TSizingMargins& editRight = SkinResource.GetMargins("Edit_FrameRight");
    const TSizingMargins& control = SkinResource.GetMargins("Control_Frame");

    cmbDdeLink->move(cmbDdeLink->x(), edit.Top + 4);
    const QRect link = cmbDdeLink->geometry();
    pbtnDropDown->setGeometry(Right(link) + edit.Right, link.y() - edit.Top, pbtnDropDown->width(),
                              edit.Top + edit.Bottom + link.height());
    Label2->move(Label2->x(), link.y() + (link.height() - Label2->height()) / 2);
    const int statusLeft = Right(pbtnDropDown->geometry()) + kLabelGap;
    // In a narrow window the space right of the button can be negative, so it is held at zero.
    lblStatus->setGeometry(statusLeft, Label2->y(), std::max(0, width() - statusLeft - kLabelGap), Label2->height());

    const int urlLeft = 3 + pbUrlLabel->width() + edit.Left;
    const int urlTop = Bottom(link) + edit.Bottom + editRight.Top + 2;
    edtUrl->setGeometry(urlLeft, urlTop, width() - urlLeft - edit.Right - 3, edtUrl->height());
    pbUrlLabel->setGeometry(3, urlTop - edit.Top, pbUrlLabel->width(), edit.Top + edit.Bottom + edtUrl->height());

    const int listLeft = control.Left + 3;
    const int listTop = Bottom(pbUrlLabel->geometry()) + 4;
    vstMovieInfo->setGeometry(listLeft, listTop, width() - 2 * listLeft + 1, height() - listTop - 4);
    // The frames are painted by the form around its children, so moving those requires a repaint
    // of the form itself.
    update();
}

// The striped panel has to cover the whole area first, since nothing is erased beforehand; the
// frames then follow the children's current geometry.
void TBrowserLinkForm::FormPaint(QPainter& Canvas) {
    DrawStripedPanel(Canvas, rect());
    DrawSkinFrameAround(Canvas, "Edit_FrameLeft", cmbDdeLink->geometry(), 0, 0, 1, 0);
    DrawSkinFrameAround(Canvas, "Edit_FrameRight", edtUrl->geometry(), 0, 0, 1, 0);
    DrawSkinFrameAround(Canvas, "Control_Frame", vstMovieInfo->geometry(), 0, 0, 1, 0);
}

void TBrowserLinkForm::pbUrlLabelPaint(QObject* Sender, QPainter& Canvas) {
    auto* box = static_cast<QWidget*>(Sender);
    DrawSkinImage(Canvas, "Edit_Label", box->rect(), 0, 0, 1, 0);
    Canvas.setPen(Qt::black);
    Canvas.setFont(box->font());
    Canvas.drawText(box->rect(), Qt::AlignCenter, "URL");
}

void TBrowserLinkForm::pbtnDropDownPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas) {
    DrawSkinImage(Canvas, "Button_DropDown", static_cast<QWidget*>(Sender)->rect(), 0, 0, 4, State);
}

void TBrowserLinkForm::pbtnDropDownClick(QObject*) { cmbDdeLink->DropDown(); }

// --- The URL field ----------------------------------------------------------------------------

void TBrowserLinkForm::edtUrlKeyPress(QObject*, char16_t& Key) {
    // Calls AnalyzeUrl directly and not SetLinkedUrl, whose comparison would find the field equal
    // to itself and do nothing.
    if (Key != u'\r') return;
    AnalyzeUrl(AnsiString(edtUrl->text().toStdString()));
    Key = 0;
}

// Turns both Enter keys into the '\r' that edtUrlKeyPress expects. The key is captured by
// reference, so the handler's clearing of it shows here and makes the filter swallow the event;
// other keys go on to the base class.
bool TBrowserLinkForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edtUrl || event->type() != QEvent::KeyPress) return TForm::eventFilter(watched, event);
    const auto* press = static_cast<QKeyEvent*>(event);
    if (press->key() != Qt::Key_Return && press->key() != Qt::Key_Enter) return TForm::eventFilter(watched, event);
    char16_t key = u'\r';
    CallHandler([&] { edtUrlKeyPress(watched, key); });
    return key == 0;
}

// --- Closing ----------------------------------------------------------------------------------

void TBrowserLinkForm::FormCloseQuery(bool&) { SaveColumnLayout(kColumnLayoutKey, vstMovieInfo); }
