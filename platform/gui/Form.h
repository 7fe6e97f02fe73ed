#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/gui/Bind.h"
#include "platform/gui/FormMessages.h"
#include "platform/text/AnsiString.h"

class QCloseEvent;
class QPainter;

enum TCloseAction { caNone, caHide, caFree, caMinimize };

enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

// What every form has, whether a window (TForm) or a dialog (TDialogForm). The handlers named
// like the designer's events (FormShow, FormCloseQuery, ...) are virtual functions that a form
// overrides; they run through the same rules as bound handlers (platform/gui/Bind.h).
//
// Lifetime: a form has an alive token from its construction on, one that no later form shares,
// even one made at the same address. BeginDestroy drops it before any member of the form goes, so
// every bound event, posted message and timer that arrives later is dropped. Whoever deletes a
// form calls it first: the application object, FormDeleter, Release.
class TCustomForm {
public:
    virtual ~TCustomForm();
    TCustomForm(const TCustomForm&) = delete;
    TCustomForm& operator=(const TCustomForm&) = delete;

    virtual QWidget* AsWidget() = 0;

    // Idempotent; also ends the life of the forms this form owns.
    void BeginDestroy();
    bool Destroying() const { return !alive_; }
    std::weak_ptr<void> AliveToken() const { return alive_; }

    int Tag = 0;

    AnsiString Caption();
    void SetCaption(const AnsiString& caption);

    int ModalResult() const { return modalResult_; }
    // A dialog in ShowModal tries to close with a result other than mrNone.
    virtual void SetModalResult(int result) { modalResult_ = result; }

    // Asks the form to close, as the user would.
    void Close();
    // Hides the form and deletes it on the next turn of the event loop.
    void Release();

    // Messages posted with PostFormMessage.
    virtual void Dispatch(TMessage& message);

    // The alive token of the form that lives at `form` now; expired when none does. Any thread.
    static std::weak_ptr<void> AliveTokenOf(const TCustomForm* form);

protected:
    TCustomForm();

    virtual void FormShow() {}
    virtual void FormHide() {}
    virtual void FormCloseQuery(bool& canClose) { (void)canClose; }
    virtual void FormClose(TCloseAction& action) { (void)action; }
    // After the form's layout (FormLayout) was applied.
    virtual void FormResize() {}
    virtual void FormPaint(QPainter& canvas) { (void)canvas; }

    // Runs `call` by the rules of a bound handler.
    template <class Call>
    void CallHandler(Call&& call) {
        TBoundHandler<std::decay_t<Call>>(AliveToken(), std::forward<Call>(call))();
    }

    // The close query and the close event; false when the form stays (also when the query
    // raised). Sets the action taken.
    bool QueryClose(TCloseAction& action);
    void CloseEvent(QCloseEvent* event);

private:
    std::shared_ptr<int> alive_;
    int modalResult_ = mrNone;
};

// The widget side shared by TForm and TDialogForm.
template <class Base>
class TFormWidget : public Base, public TCustomForm {
public:
    QWidget* AsWidget() override { return this; }

protected:
    // `name` is the form's name (objectName). A form is a window of its own; with an owner it
    // stays above the owner and goes with it.
    TFormWidget(QWidget* owner, const QString& name);
    ~TFormWidget() override;

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Between the show that ran FormShow and the next hide. Qt may send a restore from
    // minimised a second, non-spontaneous show; the VCL's OnShow came only when the form
    // became visible.
    bool formShown_ = false;
};

extern template class TFormWidget<QWidget>;
extern template class TFormWidget<QDialog>;

class TForm : public TFormWidget<QWidget> {
protected:
    TForm(QWidget* owner, const QString& name) : TFormWidget(owner, name) {}
};

// A dialog, placed over the centre of its owner.
class TDialogForm : public TFormWidget<QDialog> {
public:
    // Shows the dialog and waits until it closes with a ModalResult other than mrNone (the close
    // query may refuse: the dialog then stays); answers that result. Closing the window or
    // pressing Escape means mrCancel.
    int ShowModal();
    void SetModalResult(int result) override;
    bool InModal() const { return modal_; }
    // Placed over the centre of its owner (within the owner's screen) each time it is shown; a
    // fixed-size dialog with a layout first grows to the layout's minimum.
    void setVisible(bool visible) override;
    // A dialog without owner is placed over this window instead, while it exists.
    void CentreOver(QWidget* window) { centreOver_ = window; }

protected:
    TDialogForm(QWidget* owner, const QString& name) : TFormWidget(owner, name) {}

    // The designer's fixed dialog border: a client area of this size that the user cannot change,
    // and a title bar with the close button alone, never a minimise or maximise button.
    void SetFixedDialogBorder(int width, int height);

    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void CloseModal();

    bool modal_ = false;
    bool looping_ = false;  // in exec(), not in a test's replacement
    QPointer<QWidget> centreOver_;
};

// For tests: replaces the modal loop of ShowModal. The loop gets the shown dialog and drives it
// (sets controls, clicks); ShowModal ends when the dialog closed. A dialog the loop leaves open is
// hidden and answers mrNone. Empty restores exec().
void SetModalLoopForTesting(std::function<void(TDialogForm&)> loop);

// Deletes a form, ending its life first (BeginDestroy).
struct FormDeleter {
    void operator()(TCustomForm* form) const;
};

template <class T>
using FormPtr = std::unique_ptr<T, FormDeleter>;

template <class T, class... Args>
FormPtr<T> MakeForm(Args&&... args) {
    return FormPtr<T>(new T(std::forward<Args>(args)...));
}
