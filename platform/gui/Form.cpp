/*
 * Runs the life of windows and dialogs: showing, asking before closing, waiting in a modal loop
 * and deleting. Qt's events enter through the widget template, which passes them to the form's
 * virtual handlers by way of CallHandler and the alive token. An ordinary close goes through
 * QueryClose, and the action it leaves decides whether the form hides, minimises or is released;
 * closing the main form ends the program. While a dialog is modal, Escape, the close button and a
 * set result all lead to CloseModal instead.
 */
#include "platform/gui/Form.h"

#include <QCloseEvent>
#include <QPainter>
#include <QShowEvent>
#include <mutex>
#include <type_traits>
#include <unordered_map>

#include "platform/gui/FramePlacement.h"
#include "platform/gui/GuiApplication.h"

namespace {

// The alive tokens of the forms that exist and are not being destroyed, by address, for the
// threads that post to a form they know only by its address.
struct LiveFormTable {
    std::mutex mutex;
    // Weak, so an entry does not keep a token alive once its form has dropped it.
    std::unordered_map<const TCustomForm*, std::weak_ptr<void>> tokens;
};

LiveFormTable& LiveForms() {
    static LiveFormTable table;
    return table;
}

void Register(const TCustomForm* form, std::weak_ptr<void> token) {
    LiveFormTable& table = LiveForms();
    const std::lock_guard lock(table.mutex);
    table.tokens[form] = std::move(token);
}

void Unregister(const TCustomForm* form) {
    LiveFormTable& table = LiveForms();
    const std::lock_guard lock(table.mutex);
    table.tokens.erase(form);
}

std::function<void(TDialogForm&)>& ModalLoopForTesting() {
    static std::function<void(TDialogForm&)> loop;
    return loop;
}

// Forms use the program's Japanese font where the designer had "Tahoma" 12 pixels.
constexpr const char* kFormFontFamily = "IPAGothic";
constexpr int kFormFontPixels = 12;

}  // namespace

TCustomForm::TCustomForm() : alive_(std::make_shared<int>(0)) { Register(this, alive_); }

TCustomForm::~TCustomForm() { Unregister(this); }

// Needs the widget part intact, since it walks the child widgets. The search covers the whole tree
// below, so a form nested inside a plain panel is ended too.
void TCustomForm::BeginDestroy() {
    if (!alive_) return;
    Unregister(this);
    alive_.reset();
    for (QWidget* child : AsWidget()->findChildren<QWidget*>()) {
        if (auto* form = dynamic_cast<TCustomForm*>(child)) form->BeginDestroy();
    }
}

std::weak_ptr<void> TCustomForm::AliveTokenOf(const TCustomForm* form) {
    LiveFormTable& table = LiveForms();
    const std::lock_guard lock(table.mutex);
    // The address serves only as a key and is not dereferenced, so it may belong to a form already
    // gone.
    const auto found = table.tokens.find(form);
    return found == table.tokens.end() ? std::weak_ptr<void>() : found->second;
}

AnsiString TCustomForm::Caption() { return AnsiString(AsWidget()->windowTitle().toStdString()); }

void TCustomForm::SetCaption(const AnsiString& caption) { AsWidget()->setWindowTitle(QString::fromStdString(caption)); }

void TCustomForm::Close() { AsWidget()->close(); }

void TCustomForm::Release() {
    BeginDestroy();
    AsWidget()->hide();
    // Deferred because CloseEvent calls Release from inside the form's own event handling, which
    // still has to return through this object.
    AsWidget()->deleteLater();
}

void TCustomForm::Dispatch(TMessage& message) { (void)message; }

bool TCustomForm::QueryClose(TCloseAction& action) {
    // A query that raised answers no: whatever it meant to check was not checked.
    bool canClose = false;
    CallHandler([&] {
        bool answer = true;
        FormCloseQuery(answer);
        canClose = answer;
    });
    if (!canClose) return false;
    // FormClose can still refuse by setting caNone; if it leaves the action alone, the form hides.
    action = caHide;
    CallHandler([&] { FormClose(action); });
    return action != caNone;
}

void TCustomForm::CloseEvent(QCloseEvent* event) {
    if (Destroying()) return;  // a form being destroyed closes without asking
    TCloseAction action = caHide;
    if (!QueryClose(action)) {
        event->ignore();
        return;
    }
    // For the main form, any action but caNone ends the program; caFree does not release it here.
    TGuiApplication* application = TGuiApplication::Instance();
    if (application && application->MainForm() == this) {
        application->Terminate();
    } else if (action == caMinimize) {
        // An accepted event would make Qt hide the window instead of leaving it minimised.
        event->ignore();
        AsWidget()->showMinimized();
    } else if (action == caFree) {
        Release();
    }
}

template <class Base>
TFormWidget<Base>::TFormWidget(QWidget* owner, const QString& name)
    : Base(owner, std::is_same_v<Base, QDialog> ? Qt::Dialog : Qt::Window) {
    this->setObjectName(name);
    QFont font(kFormFontFamily);
    font.setPixelSize(kFormFontPixels);
    this->setFont(font);
}

template <class Base>
TFormWidget<Base>::~TFormWidget() {
    // The last point where AsWidget still answers: in ~TCustomForm it would be a pure virtual
    // call.
    BeginDestroy();
}

template <class Base>
void TFormWidget<Base>::showEvent(QShowEvent* event) {
    Base::showEvent(event);
    if (event->spontaneous() || formShown_) return;
    // Set before the handler runs, so a show caused inside FormShow does not run it again.
    formShown_ = true;
    CallHandler([this] { FormShow(); });
}

template <class Base>
void TFormWidget<Base>::hideEvent(QHideEvent* event) {
    Base::hideEvent(event);
    if (event->spontaneous()) return;
    formShown_ = false;
    CallHandler([this] { FormHide(); });
}

template <class Base>
void TFormWidget<Base>::closeEvent(QCloseEvent* event) {
    CloseEvent(event);
}

template <class Base>
void TFormWidget<Base>::resizeEvent(QResizeEvent* event) {
    Base::resizeEvent(event);
    CallHandler([this] { FormResize(); });
}

template <class Base>
void TFormWidget<Base>::paintEvent(QPaintEvent* event) {
    Base::paintEvent(event);
    QPainter canvas(this);
    CallHandler([&] { FormPaint(canvas); });
}

// The member templates are defined only in this source, so a form on another base class needs its
// own instantiation here.
template class TFormWidget<QWidget>;
template class TFormWidget<QDialog>;

// Clears the previous result first, so a dialog shown again does not answer with its old one. The
// wait ends when CloseModal clears modal_ and leaves exec().
int TDialogForm::ShowModal() {
    TCustomForm::SetModalResult(mrNone);
    modal_ = true;
    if (ModalLoopForTesting()) {
        show();
        ModalLoopForTesting()(*this);
        // Still modal means that no close went through; refused attempts have put the result back
        // to mrNone.
        if (modal_) {
            modal_ = false;
            hide();
        }
    } else {
        looping_ = true;
        exec();
        looping_ = false;
        modal_ = false;
    }
    return ModalResult();
}

void TDialogForm::SetModalResult(int result) {
    // Stored before closing, so the close query can read the result it is asked about.
    TCustomForm::SetModalResult(result);
    if (modal_ && result != mrNone) CloseModal();
}

void TDialogForm::CloseModal() {
    TCloseAction action = caHide;
    if (!QueryClose(action)) {
        // Example: mrOk is set, the query refuses, the result returns to mrNone and the dialog
        // stays modal for another try.
        TCustomForm::SetModalResult(mrNone);
        return;
    }
    // Cleared before hiding, so FormHide already sees InModal() false.
    modal_ = false;
    if (looping_) {
        QDialog::done(ModalResult());
    } else {
        hide();
    }
    if (action == caFree) Release();
}

void TDialogForm::SetFixedDialogBorder(int width, int height) {
    // Changing the flags hides a window that is showing, so this belongs before the first show.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(width, height);
}

void TDialogForm::setVisible(bool visible) {
    const QWidget* owner = parentWidget() ? parentWidget()->window() : centreOver_.data();
    // A fixed design size grows where the font in use needs more room for the texts than it had.
    if (visible && !isVisible() && layout() && minimumSize() == maximumSize()) {
        // Grown before centring, which uses the size. Example: a 300x200 dialog whose layout needs
        // 320x180 becomes 320x200.
        setFixedSize(size().expandedTo(minimumSizeHint()));
    }
    if (visible && !isVisible() && owner) {
        QRect placed(QPoint(), size());
        placed.moveCenter(owner->geometry().center());
        setGeometry(platform::PlaceFrameInWorkArea(placed, platform::ExpectedFrameMargins(this)));
    }
    QDialog::setVisible(visible);
}

void TDialogForm::closeEvent(QCloseEvent* event) {
    if (!modal_) {
        TFormWidget::closeEvent(event);
        return;
    }
    // Ignored so that Qt does not close the window by itself; CloseModal hides it if the query
    // agrees.
    event->ignore();
    SetModalResult(mrCancel);
}

void TDialogForm::reject() {
    if (modal_) {
        SetModalResult(mrCancel);
    } else {
        // QDialog's own reject would hide the dialog without the close query; close() asks it.
        close();
    }
}

void SetModalLoopForTesting(std::function<void(TDialogForm&)> loop) { ModalLoopForTesting() = std::move(loop); }

void FormDeleter::operator()(TCustomForm* form) const {
    if (!form) return;
    // Done before delete, because the members of derived forms go before ~TFormWidget gets to end
    // the form's life.
    form->BeginDestroy();
    delete form;
}
