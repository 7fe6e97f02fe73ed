#include "app/ui/controls/KxDropDownEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include "platform/gui/MonitorWorkArea.h"
#include "platform/gui/ScreenPosition.h"

namespace {

QString ToQString(const AnsiString& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// --- TKxPopupListBox ---------------------------------------------------------------------------

TKxPopupListBox::TKxPopupListBox(TKxDropDownEdit* edit) : QListWidget(edit), edit_(edit) {
    setWindowFlags(Qt::Popup);
    // The list passes an outside press on itself, the same way on every platform.
    setAttribute(Qt::WA_NoMouseReplay);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    hide();
}

bool TKxPopupListBox::event(QEvent* event) {
    // Presses inside reach the list's viewport; the list itself only sees those outside.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!rect().contains(mouse->position().toPoint())) {
            PassOnOutsidePress(mouse);
            return true;
        }
    }
    return QListWidget::event(event);
}

void TKxPopupListBox::PassOnOutsidePress(QMouseEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    edit_->closedByPress_ = true;
    hide();
    // As a press from the window system to the window under it, so that the window picks the
    // control and the release follows the press there.
    QWidget* window = QApplication::topLevelAt(global);
    if (QWindow* handle = window ? window->windowHandle() : nullptr) {
        const QPointF local = handle->mapFromGlobal(event->globalPosition());
        auto* press = new QMouseEvent(QEvent::MouseButtonPress, local, local, event->globalPosition(), event->button(),
                                      event->buttons(), event->modifiers(), event->pointingDevice());
        press->setTimestamp(event->timestamp());
        QCoreApplication::postEvent(handle, press);
    }
    // Only after the press was delivered may DropDown open the list again.
    QTimer::singleShot(0, edit_, [edit = edit_] { edit->closedByPress_ = false; });
}

void TKxPopupListBox::mouseMoveEvent(QMouseEvent* event) {
    QListWidget::mouseMoveEvent(event);
    if (QListWidgetItem* item = itemAt(event->position().toPoint())) setCurrentItem(item);
}

void TKxPopupListBox::mouseReleaseEvent(QMouseEvent* event) {
    QListWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) {
        hide();
    } else if (event->button() == Qt::LeftButton && viewport()->rect().contains(event->position().toPoint())) {
        hide();
        if (currentRow() != -1 && OnSelect) OnSelect(this, currentRow());
    }
}

void TKxPopupListBox::keyPressEvent(QKeyEvent* event) {
    const bool alt = event->modifiers() & Qt::AltModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        if (alt) {
            edit_->CloseUp();
        } else {
            QListWidget::keyPressEvent(event);
        }
        return;
    case Qt::Key_Down:
        if (!alt) QListWidget::keyPressEvent(event);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (currentRow() != -1 && OnSelect) OnSelect(this, currentRow());
        edit_->CloseUp();
        return;
    case Qt::Key_Escape: edit_->CloseUp(); return;
    default: QCoreApplication::sendEvent(edit_, event); return;
    }
}

// --- TKxDropDownEdit ---------------------------------------------------------------------------

TKxDropDownEdit::TKxDropDownEdit(QWidget* parent) : QLineEdit(parent), popupList_(new TKxPopupListBox(this)) {
    items_.OnChange = [this] { ItemsChanged(); };
    popupList_->OnSelect = [this](QObject* sender, int index) { PopupSelect(sender, index); };
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
}

void TKxDropDownEdit::SetItemIndex(int index) {
    if (index == itemIndex_) return;
    // Stored before the text changes, so that OnChange sees it.
    itemIndex_ = index >= items_.Count() || index < -1 ? -1 : index;
    ShowText(itemIndex_ == -1 ? QString() : ToQString(items_[itemIndex_]));
}

void TKxDropDownEdit::ShowText(const QString& text) {
    showingItem_ = true;
    setText(text);
    showingItem_ = false;
}

void TKxDropDownEdit::ItemsChanged() {
    if (itemIndex_ < items_.Count()) return;
    itemIndex_ = items_.Count() - 1;
    const QString shown = itemIndex_ == -1 ? QString() : ToQString(items_[itemIndex_]);
    if (shown != text()) ShowText(shown);
}

void TKxDropDownEdit::Change() {
    if (OnChange) OnChange(this);
    // Typing into an editable drop-down leaves no item chosen but keeps what was typed.
    if (!isReadOnly() && !showingItem_) itemIndex_ = -1;
}

void TKxDropDownEdit::PopupSelect(QObject*, int index) { SetItemIndex(index); }

void TKxDropDownEdit::DropDown() {
    if (!isEnabled()) return;
    if (popupList_->isVisible()) {
        CloseUp();
    } else if (items_.Count() > 0 && !closedByPress_) {
        popupList_->clear();
        for (const AnsiString& item : items_.Strings()) popupList_->addItem(ToQString(item));
        popupList_->setCurrentRow(itemIndex_);
        popupList_->setFont(font());
        const int frame = 2 * popupList_->frameWidth();
        const int listHeight = items_.Count() * popupList_->sizeHintForRow(0) + frame;
        QPoint point = platform::ScreenPosition(this, QPoint(0, height() + 4));
        // The work area of the screen that holds the point, or else of the nearest one.
        const QRect workArea = platform::WorkAreaFor(QRect(point, QSize(1, 1)));
        if (point.y() + listHeight > workArea.bottom() + 1) point.ry() -= height() + listHeight + 8;
        popupList_->setGeometry(QRect(point, QSize(width(), listHeight)));
        setFocus();
        popupList_->show();
    }
    update();
}

void TKxDropDownEdit::CloseUp() { popupList_->hide(); }

void TKxDropDownEdit::mousePressEvent(QMouseEvent* event) {
    if (isReadOnly() && event->button() == Qt::LeftButton) {
        DropDown();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void TKxDropDownEdit::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & Qt::AltModifier) {
        if (event->key() == Qt::Key_Down && !popupList_->isVisible()) {
            DropDown();
            return;
        }
        if (event->key() == Qt::Key_Up && popupList_->isVisible()) {
            CloseUp();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TKxDropDownEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The list's own opening takes the focus for a moment; that must not close it.
    if (event->reason() != Qt::PopupFocusReason) CloseUp();
}
