#pragma once

#include <functional>

#include <QLineEdit>
#include <QListWidget>

#include "platform/vcl/StringList.h"

class TKxDropDownEdit;

// The floating list of a drop-down edit: a pop-up window that the edit owns. While it is open it
// takes the keys: Up, Down, Enter and Escape work the list, Alt+Up closes it, every other key goes
// to the edit. A press outside closes it and still reaches the control it was meant for.
class TKxPopupListBox : public QListWidget {
public:
    explicit TKxPopupListBox(TKxDropDownEdit* edit);

    TKxDropDownEdit* Edit() const { return edit_; }

    // A left release on an item, or Enter, chooses the selected item.
    std::function<void(QObject* Sender, int Index)> OnSelect;

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Closes on a press outside and passes the press on to the control under it.
    void PassOnOutsidePress(QMouseEvent* event);

    TKxDropDownEdit* edit_;
};

// The skinnable combo box: a (read-only) edit holding a list of texts and the index of the chosen
// one, with a floating list that opens under it, or above it near the bottom of the screen. The
// forms draw its button themselves and call DropDown. In an editable one, typing leaves no item
// chosen and keeps the typed text.
class TKxDropDownEdit : public QLineEdit {
public:
    explicit TKxDropDownEdit(QWidget* parent = nullptr);

    TStringList& GetItems() { return items_; }
    void SetItems(const TStringList& items) { items_.Assign(items); }

    // -1 or an index of Items; the edit shows that item's text.
    int GetItemIndex() const { return itemIndex_; }
    // An index outside the items gives -1 and an empty text; an unchanged index does nothing.
    void SetItemIndex(int index);

    // Opens the list or, when it is open, closes it. Nothing opens while disabled or without items,
    // nor during the press that has just closed the list.
    void DropDown();
    void CloseUp();

    TKxPopupListBox& PopupList() { return *popupList_; }

    // The text changed (also by choosing an item).
    std::function<void(QObject* Sender)> OnChange;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class TKxPopupListBox;

    void ItemsChanged();
    // The text of the chosen item (or none), which is no typing.
    void ShowText(const QString& text);
    void Change();
    void PopupSelect(QObject* sender, int index);

    TStringList items_;
    int itemIndex_ = -1;
    TKxPopupListBox* popupList_;  // a child: it goes with the edit
    bool closedByPress_ = false;  // until the press that closed the list was delivered
    bool showingItem_ = false;
};
