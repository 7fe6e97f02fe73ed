/*
 * Drives a drop-down edit and its pop-up list through a real, shown window, with synthetic mouse
 * and key events as well as direct calls. The fixture builds the controls, puts the focus on the
 * edit and logs each OnChange as text and index. The tests then follow the list as it opens, moves
 * its row, chooses or closes, and check that item index, text and log agree. Moving through the
 * open list is kept apart from choosing: the edit changes only once a row is confirmed.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "app/ui/controls/KxDropDownEdit.h"
#include "app/ui/controls/KxPaintButton.h"

namespace {

// A window with a read-only drop-down edit of three items, its drop-down button as the forms
// make it, and another control.
class DropDownEditTest : public testing::Test {
protected:
    DropDownEditTest()
        : edit(new TKxDropDownEdit(&window)),
          button(new TKxPaintButton(&window)),
          other(new QPushButton("other", &window)) {
        window.setGeometry(100, 100, 300, 200);
        edit->setGeometry(10, 10, 150, 18);
        edit->setReadOnly(true);
        button->setGeometry(160, 10, 18, 18);
        // The handler calls DropDown without asking whether the list is open, so the closing on a
        // second click has to come from the controls themselves.
        button->OnMouseDown = [this](QObject*, const QMouseEvent&) {
            edit->setFocus();
            edit->DropDown();
        };
        other->setGeometry(10, 150, 80, 25);
        QObject::connect(other, &QPushButton::pressed, [this] { ++otherPresses; });
        for (const char* item : {"alpha", "beta", "gamma"}) edit->GetItems().Add(item);
        edit->OnChange = [this](QObject* sender) {
            EXPECT_EQ(sender, edit);
            // Text and index are read during the callback, so an entry such as "beta@1" shows that
            // both were already up to date when OnChange ran.
            changes.push_back(edit->text().toStdString() + "@" + std::to_string(edit->GetItemIndex()));
        };
        window.show();
        // An ASSERT cannot be used in a constructor, because it returns from the function; a
        // failed wait is therefore recorded and the set-up goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        edit->setFocus();
    }
    bool Open() { return edit->PopupList().isVisible(); }
    // A click as the window system delivers it (to the open list first, as a pop-up takes the
    // mouse), with the events that follow it.
    void Click(QWidget* target, QPoint local) {
        // The events go to the window's native handle, so the point must be in window coordinates,
        // even for a target in the pop-up. For the edit at (10, 10), local (20, 9) becomes (30,
        // 19).
        const QPoint at = window.mapFromGlobal(target->mapToGlobal(local));
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = {}) {
        // Without a widget, QTest picks the receiver itself, an open pop-up before the focused
        // control. The cast chooses between the QWidget and QWindow overloads, which a bare
        // nullptr leaves ambiguous.
        QTest::keyClick(static_cast<QWidget*>(nullptr), static_cast<Qt::Key>(key), modifiers);
        QCoreApplication::processEvents();
    }

    // Must stay ahead of the controls: members are built in declaration order and the controls
    // take the window as parent, which also deletes them.
    QWidget window;
    TKxDropDownEdit* edit;
    TKxPaintButton* button;
    QPushButton* other;
    int otherPresses = 0;
    std::vector<std::string> changes;
};

TEST_F(DropDownEditTest, WithoutItemsNothingOpens) {
    edit->GetItems().Clear();
    edit->DropDown();
    EXPECT_FALSE(Open());
}

TEST_F(DropDownEditTest, DisabledNothingOpens) {
    edit->setEnabled(false);
    edit->DropDown();
    EXPECT_FALSE(Open());
}

TEST_F(DropDownEditTest, AClickOpensAndASecondClickCloses) {
    Click(edit, QPoint(20, 9));
    ASSERT_TRUE(Open());
    EXPECT_EQ(edit->PopupList().count(), 3);
    EXPECT_EQ(edit->PopupList().width(), edit->width());
    EXPECT_TRUE(edit->hasFocus());
    // The press that closes the list must not open it again through the edit underneath; the third
    // click shows that the edit still responds afterwards.
    Click(edit, QPoint(20, 9));
    EXPECT_FALSE(Open());
    Click(edit, QPoint(20, 9));
    EXPECT_TRUE(Open());
}

TEST_F(DropDownEditTest, TheButtonOpensAndCloses) {
    Click(button, QPoint(9, 9));
    ASSERT_TRUE(Open());
    Click(button, QPoint(9, 9));
    EXPECT_FALSE(Open());
    EXPECT_EQ(button->MouseState(), 1);
    Click(button, QPoint(9, 9));
    EXPECT_TRUE(Open());
}

TEST_F(DropDownEditTest, TheKeysWorkTheOpenList) {
    edit->SetItemIndex(0);
    // SetItemIndex reports a change too, so its entry is dropped before the keys are tested.
    changes.clear();
    edit->DropDown();
    ASSERT_TRUE(Open());
    EXPECT_EQ(edit->PopupList().currentRow(), 0);
    // From row 0 the keys lead to rows 1, 2 and back to 1, while the item index stays 0 until
    // Return takes over row 1.
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Key(Qt::Key_Up);
    EXPECT_TRUE(Open());
    EXPECT_EQ(edit->GetItemIndex(), 0);
    Key(Qt::Key_Return);
    EXPECT_FALSE(Open());
    EXPECT_EQ(edit->GetItemIndex(), 1);
    EXPECT_EQ(edit->text(), "beta");
    EXPECT_EQ(changes, std::vector<std::string>{"beta@1"});

    edit->DropDown();
    Key(Qt::Key_Down);
    // Escape drops the move to row 2, so index 1 stays and no second change is logged.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Open());
    EXPECT_EQ(edit->GetItemIndex(), 1);
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(DropDownEditTest, AltDownOpensAndAltUpCloses) {
    Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(Open());
    Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(Open());
    Key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_FALSE(Open());
}

TEST_F(DropDownEditTest, OtherKeysGoToTheEdit) {
    edit->setReadOnly(false);
    edit->SetItemIndex(1);
    edit->DropDown();
    ASSERT_TRUE(Open());
    // Puts the cursor behind "beta", so that the typed x is appended.
    edit->end(false);
    Key(Qt::Key_X);
    EXPECT_TRUE(Open());
    EXPECT_EQ(edit->text(), "betax");
    EXPECT_EQ(edit->GetItemIndex(), -1);
}

TEST_F(DropDownEditTest, AnEditableDropDownKeepsTheChosenItem) {
    edit->setReadOnly(false);
    edit->SetItemIndex(2);
    // Setting the item also changes the text, and that must not reset the index the way typing
    // does.
    EXPECT_EQ(edit->GetItemIndex(), 2);
    EXPECT_EQ(edit->text(), "gamma");
    EXPECT_EQ(changes, std::vector<std::string>{"gamma@2"});
}

TEST_F(DropDownEditTest, ClickingAnItemChoosesIt) {
    edit->DropDown();
    ASSERT_TRUE(Open());
    TKxPopupListBox& list = edit->PopupList();
    const QPoint item = list.visualItemRect(list.item(2)).center();
    // The item's centre is in viewport coordinates, while the event goes to the list's own window.
    // Moving the mouse is enough to make the row current, without a press.
    QTest::mouseMove(list.windowHandle(), list.viewport()->mapTo(&list, item));
    EXPECT_EQ(list.currentRow(), 2);
    Click(list.viewport(), item);
    EXPECT_FALSE(Open());
    EXPECT_EQ(edit->GetItemIndex(), 2);
    EXPECT_EQ(edit->text(), "gamma");
}

TEST_F(DropDownEditTest, AClickElsewhereClosesTheListAndReachesItsTarget) {
    edit->DropDown();
    ASSERT_TRUE(Open());
    Click(other, QPoint(10, 10));
    EXPECT_FALSE(Open());
    EXPECT_EQ(otherPresses, 1);
}

TEST_F(DropDownEditTest, ItemIndexStaysAValidIndexOrMinusOne) {
    struct Case {
        int set;
        int index;
        const char* text;
    };
    // With three items only 0 to 2 are valid; 3 is the first index past the end. The invalid 5 and
    // -7 each follow a valid choice, so there is a text to clear.
    for (const Case& c :
         {Case{1, 1, "beta"}, Case{5, -1, ""}, Case{2, 2, "gamma"}, Case{-7, -1, ""}, Case{3, -1, ""}}) {
        SCOPED_TRACE(c.set);
        edit->SetItemIndex(c.set);
        EXPECT_EQ(edit->GetItemIndex(), c.index);
        EXPECT_EQ(edit->text().toStdString(), c.text);
    }
}

TEST_F(DropDownEditTest, RemovingItemsKeepsTheIndexInside) {
    edit->GetItems().Add("delta");
    edit->SetItemIndex(3);
    // Deleting the chosen last item moves the choice to the new last one, index 2. Deleting item 0
    // then shifts "gamma" to index 1, and the index follows it with the text unchanged.
    edit->GetItems().Delete(3);
    EXPECT_EQ(edit->GetItemIndex(), 2);
    EXPECT_EQ(edit->text(), "gamma");
    edit->GetItems().Delete(0);
    EXPECT_EQ(edit->GetItemIndex(), 1);
    EXPECT_EQ(edit->text(), "gamma");
    edit->GetItems().Clear();
    EXPECT_EQ(edit->GetItemIndex(), -1);
    EXPECT_EQ(edit->text(), "");
}

TEST_F(DropDownEditTest, NearTheBottomOfTheScreenTheListOpensAbove) {
    const QRect workArea = QGuiApplication::primaryScreen()->availableGeometry();
    edit->DropDown();
    const QRect below = edit->PopupList().geometry();
    EXPECT_EQ(below.top(), edit->mapToGlobal(QPoint(0, edit->height() + 4)).y());
    edit->CloseUp();

    // Leaves about 40 pixels of work area below the window's top, too few for the list under the
    // edit.
    window.move(window.x(), workArea.bottom() - 40);
    QCoreApplication::processEvents();
    edit->DropDown();
    const QRect above = edit->PopupList().geometry();
    EXPECT_EQ(above.left(), edit->mapToGlobal(QPoint(0, 0)).x());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1; the gap of 4 pixels is
    // the same as below the edit.
    EXPECT_EQ(above.bottom() + 1, edit->mapToGlobal(QPoint(0, 0)).y() - 4);
    EXPECT_EQ(above.height(), below.height());
}

}  // namespace
