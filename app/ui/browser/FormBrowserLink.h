#pragma once

#include <cstdint>
#include <vector>

#include "app/browser/DevToolsConversation.h"
#include "app/browser/DevToolsWaitThread.h"
#include "app/browser/MovieInfo.h"
#include "app/ui/controls/KxButtonState.h"
#include "platform/gui/Form.h"
#include "platform/gui/VirtualList.h"
#include "platform/text/AnsiString.h"

class QLabel;
class QLineEdit;
class THtmlAnalyzerThread;
class TKxDropDownEdit;
class TKxPaintButton;
class TPaintBox;
class TThread;
class TTimer;

// The window of tab 1, which follows an outside browser. Linked to one, it asks the browser every
// two seconds for the address of the page it shows and analyses each new address; typed into the
// URL field, an address is analysed on Enter, linked or not. The videos found are listed with
// thumbnail, title and description, and the task list's download buttons turn the selected rows
// into tasks. Every wait for the browser (linking, a start, a poll) runs on a worker, one at a
// time, so the window stays responsive: lblStatus shows "接続中..." while a link is made, and a
// browser that lets a poll run out of time is unlinked, which lblStatus tells too. A new choice
// abandons the running wait.
class TBrowserLinkForm : public TForm {
public:
    explicit TBrowserLinkForm(QWidget* owner);
    ~TBrowserLinkForm() override;

    QLabel* Label2;
    TKxDropDownEdit* cmbDdeLink;
    TKxPaintButton* pbtnDropDown;
    TPaintBox* pbUrlLabel;
    QLineEdit* edtUrl;
    // Right of the choice: that a link is being made, or why the link ended when the program
    // ended it; empty otherwise.
    QLabel* lblStatus;
    TVirtualList* vstMovieInfo;
    // The conversation as the last wait left it; each wait works on a copy.
    TDevToolsConversation Dde;
    TTimer* tmGetUrl;

    // How long a poll waits for the browser's answer.
    int RequestTimeoutMs = 10000;

    // Each selected row becomes a task, in the list's order: a live broadcast a recording (its
    // options asked for), any other video a download; `Audio` asks for the sound only. Without a
    // selected row the user is told.
    void AddTasks(QObject* Sender, bool Audio);

    // The events of the analysis thread, on the main thread.
    void AnalyzerMovieFound(const TMovieInfo& Info);
    void AnalyzerTerminate(TThread* Sender);
    void AnalyzerAccountNeeded(const AnsiString& Key, AnsiString& User, AnsiString& Password, bool& Ok);

    void cmbDdeLinkChange(QObject* Sender);
    void pbtnDropDownClick(QObject* Sender);
    void pbtnDropDownPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas);
    void pbUrlLabelPaint(QObject* Sender, QPainter& Canvas);
    // Enter analyses the field's address, changed or not, and is swallowed (Key cleared).
    void edtUrlKeyPress(QObject* Sender, char16_t& Key);
    // A poll, on a worker: the browser's page, analysed when its address is new; a browser gone
    // unlinks, and so does one that did not answer in RequestTimeoutMs, saying so in lblStatus.
    // Nothing while the last wait for the browser still runs.
    void tmGetUrlTimer(QObject* Sender);
    // Whether a link attempt or a poll waits for the browser.
    bool WaitingForBrowser() const { return browserWait_ != nullptr; }

    void vstMovieInfoGetText(TVirtualList* Sender, TVirtualNode* Node, int Column, TVSTTextType TextType,
                             std::wstring& CellText);
    // As high as the thumbnail, or as the description laid out in its column if that is higher;
    // at most 500 pixels.
    void vstMovieInfoMeasureItem(TVirtualList* Sender, TVirtualNode* Node, int& NodeHeight);
    // The thumbnail fitted into its cell (never enlarged) and centred; title and description
    // wrapped in their cells and centred vertically, white on a selected row of the focused list.
    void vstMovieInfoAfterCellPaint(TVirtualList* Sender, QPainter& TargetCanvas, TVirtualNode* Node, int Column,
                                    const QRect& CellRect);
    void vstMovieInfoHeaderDrawQueryElements(TVirtualList* Sender, THeaderPaintInfo& PaintInfo,
                                             THeaderPaintElements& Elements);
    void vstMovieInfoAdvancedHeaderDraw(TVirtualList* Sender, THeaderPaintInfo& PaintInfo,
                                        THeaderPaintElements Elements);

protected:
    // Starts linking, on a worker, to the browser chosen in cmbDdeLink (for the default browser,
    // TDevToolsConversation::LinkDefaultBrowser). When that fails, LinkEnded tells the user, with
    // the choice back at "リンクなし".
    void LinkBrowser();
    void Unlink();
    void SetLinkedUrl(const AnsiString& Url);
    // Abandons a running analysis and starts one of `Url`. Virtual for the tests, which count
    // the analyses.
    virtual void AnalyzeUrl(const AnsiString& Url);

    void FormShow() override;
    void FormResize() override;
    void FormPaint(QPainter& Canvas) override;
    // Saves the list's columns; always allowed.
    void FormCloseQuery(bool& CanClose) override;

    // The key handler of edtUrl.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildMovieList();
    // The ends of the waits for the browser, on the main thread.
    void LinkEnded(TThread* Sender);
    void PollEnded(TThread* Sender);
    // Starts `work` on a worker, on a copy of Dde; `ended` gets the worker on the main thread.
    void WaitForBrowser(TDevToolsWaitThread::Work work, void (TBrowserLinkForm::*ended)(TThread*));
    // Lets a running wait end alone, with nothing of it reaching this window again.
    void AbandonBrowserWait();
    // Lets a running analysis go on alone, with nothing of it reaching this window again.
    void DetachAnalyzer();
    const TMovieInfo* MovieOf(TVirtualNode* Node) const;

    THtmlAnalyzerThread* analyzer_ = nullptr;     // not owned: it frees itself
    TDevToolsWaitThread* browserWait_ = nullptr;  // not owned: it frees itself
    std::vector<TMovieInfo> movies_;              // a row's data is its index here
    bool newPage_ = false;                        // the next video found replaces the list
};

extern TBrowserLinkForm* BrowserLinkForm;
