/*
 * Opens real QMessageBox dialogs through ShowMessageBox and checks their buttons, keys, parent,
 * place, thread and text layout. ShowMessageBox does not return until the box is answered, so a
 * test arms WhenBoxShown beforehand: its timer fires inside the box's own event loop and passes
 * the box to a handler. That handler inspects the box and has to end it, usually by a click, for
 * the call to return. ShowBox joins these steps for a single box, while the worker test arms the
 * handler itself because its box is opened from another thread.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/gui/GuiApplication.h"
#include "platform/gui/QtMessageBoxes.h"
#include "platform/thread/MainThread.h"
#include "tests/platform/gui/HookedForms.h"
#include "tests/support/FunctionThread.h"

namespace {

using namespace platform;

// The buttons of a shown box, left to right.
std::vector<QPushButton*> ButtonsOf(QMessageBox* box) {
    std::vector<QPushButton*> buttons;
    for (QAbstractButton* button : box->buttons()) buttons.push_back(static_cast<QPushButton*>(button));
    // The x positions come from the layout, so the box has to be shown already. Tests use this
    // order by index, 0 being the leftmost button.
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    return buttons;
}

QStringList TextsOf(const std::vector<QPushButton*>& buttons) {
    QStringList texts;
    for (QPushButton* button : buttons) texts << button->text();
    return texts;
}

// Calls `handle` with the message box once one is up.
void WhenBoxShown(std::function<void(QMessageBox*)> handle) {
    // Lives on after this function returns, owned by the application, and deletes itself once it
    // has found a box.
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [poll, handle] {
        // The active modal window may be something else, such as the dialog that a worker's box
        // opens over. The cast then gives null and the polling goes on.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        // Stopped before the handler runs, so that no later tick hands over the same box again.
        // The timer is still inside its own signal, so it is deleted later and not at once.
        poll->stop();
        poll->deleteLater();
        handle(box);
    });
    poll->start(5);
}

// Shows a box and hands it to `handle` once it is up; answers what the box answered.
int ShowBox(const std::string& text, const std::string& caption, unsigned style,
            const std::function<void(QMessageBox*)>& handle) {
    QtMessageBoxes boxes;
    bool handled = false;
    // Capturing locals by reference works because ShowMessageBox keeps this function waiting until
    // the box has been answered.
    WhenBoxShown([&](QMessageBox* box) {
        handled = true;
        handle(box);
    });
    const int answer = ShowMessageBox(text, caption, style);
    // Catches a call that came back with an answer although no box was ever seen.
    EXPECT_TRUE(handled);
    return answer;
}

// defaultButton and clicked are indexes into buttons, counted from the left; answer is the ID that
// the click must give.
struct BoxCase {
    unsigned style;
    QMessageBox::Icon icon;
    QStringList buttons;
    int defaultButton;
    int clicked;
    int answer;
};

TEST(QtMessageBoxesTest, TheStyleGivesIconButtonsAndDefaultAndTheClickedButtonTheAnswer) {
    // Default and clicked button differ in several cases, to show that the answer follows the
    // click: with MB_YESNO and MB_DEFBUTTON2 the default is index 1, but index 0 is clicked and
    // gives IDYES.
    const std::vector<BoxCase> cases = {
        {MB_OK | MB_ICONERROR, QMessageBox::Critical, {"OK"}, 0, 0, IDOK},
        {MB_OKCANCEL | MB_ICONINFORMATION, QMessageBox::Information, {"OK", "キャンセル"}, 0, 1, IDCANCEL},
        {MB_OKCANCEL | MB_ICONINFORMATION, QMessageBox::Information, {"OK", "キャンセル"}, 0, 0, IDOK},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, QMessageBox::Question, {"はい(&Y)", "いいえ(&N)"}, 1, 0, IDYES},
        {MB_YESNOCANCEL | MB_ICONWARNING, QMessageBox::Warning, {"はい(&Y)", "いいえ(&N)", "キャンセル"}, 0, 1, IDNO},
        {MB_ABORTRETRYIGNORE, QMessageBox::NoIcon, {"中止(&A)", "再試行(&R)", "無視(&I)"}, 0, 2, IDIGNORE},
        {MB_ABORTRETRYIGNORE, QMessageBox::NoIcon, {"中止(&A)", "再試行(&R)", "無視(&I)"}, 0, 0, IDABORT},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, QMessageBox::NoIcon, {"再試行(&R)", "キャンセル"}, 1, 0, IDRETRY},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.style);
        const int answer = ShowBox("本文 <b>1</b>\n2", "件名", c.style, [&](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), "件名");
            EXPECT_EQ(box->text(), "本文 <b>1</b>\n2");
            // As plain text the <b> in the message shows as typed and is not taken for markup.
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->icon(), c.icon);
            const std::vector<QPushButton*> buttons = ButtonsOf(box);
            EXPECT_EQ(TextsOf(buttons), c.buttons);
            // The indexes of the case are valid only when the box has the expected number of
            // buttons.
            if (buttons.size() != static_cast<std::size_t>(c.buttons.size())) return;
            EXPECT_EQ(box->defaultButton(), buttons[c.defaultButton]);
            buttons[c.clicked]->click();
        });
        EXPECT_EQ(answer, c.answer);
    }
}

TEST(QtMessageBoxesTest, EscapeAndCloseAnswerCancelOrTheOnlyOkAndDoNothingElsewhere) {
    struct EscapeCase {
        unsigned style;
        bool useCloseButton;
        int answer;  // 0: the box stays, and the first button is clicked afterwards
    };
    // Styles with a cancel button answer IDCANCEL, and a lone OK answers IDOK. MB_YESNO and
    // MB_ABORTRETRYIGNORE have neither, so the box must ignore the key and the close button.
    const std::vector<EscapeCase> cases = {
        {MB_OK, false, IDOK},
        {MB_OK, true, IDOK},
        {MB_OKCANCEL, false, IDCANCEL},
        {MB_OKCANCEL, true, IDCANCEL},
        {MB_YESNOCANCEL, false, IDCANCEL},
        {MB_RETRYCANCEL, true, IDCANCEL},
        {MB_YESNO, false, 0},
        {MB_YESNO, true, 0},
        {MB_ABORTRETRYIGNORE, false, 0},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << (c.useCloseButton ? " close" : " escape"));
        bool stayed = false;
        const int answer = ShowBox("?", "", c.style, [&](QMessageBox* box) {
            if (c.useCloseButton) {
                box->close();
            } else {
                QTest::keyClick(box, Qt::Key_Escape);
            }
            // Looks only after the key or the close has been handled. If the box has been
            // destroyed by then, the timer goes with it and stayed remains false.
            QTimer::singleShot(0, box, [&stayed, box] {
                stayed = box->isVisible();
                if (stayed) ButtonsOf(box).front()->click();
            });
        });
        if (c.answer == 0) {
            EXPECT_TRUE(stayed);
            // The leftmost button was clicked to end the box: Yes for MB_YESNO, Abort for the
            // other style. MB_TYPEMASK leaves only the bits that choose the buttons.
            EXPECT_EQ(answer, (c.style & MB_TYPEMASK) == MB_YESNO ? IDYES : IDABORT);
        } else {
            EXPECT_EQ(answer, c.answer);
        }
    }
}

// Without a window manager no window becomes active.
TEST(QtMessageBoxesTest, WithoutAnActiveWindowTheBoxIsCentredOverTheShownMainForm) {
    TGuiApplication application;
    HookedForm* mainForm = nullptr;
    application.CreateForm(mainForm);
    mainForm->setGeometry(300, 200, 400, 300);
    mainForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mainForm));
    // With no active window to serve as parent, the main form is what the box has to fall back on.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    QWidget* parent = nullptr;
    QPoint centre;
    const int answer = ShowBox("?", "", MB_OK, [&](QMessageBox* box) {
        // Copied out while the box is up, because the checks below run after it has closed.
        parent = box->parentWidget();
        centre = box->geometry().center();
        ButtonsOf(box).front()->click();
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(parent, mainForm);
    EXPECT_LE((centre - mainForm->geometry().center()).manhattanLength(), 2);
}

TEST(QtMessageBoxesTest, TheBoxBelongsToTheActiveModalWindowAndAWorkersBoxOpensOnTheMainThread) {
    SetModalLoopForTesting(nullptr);
    HookedDialog dialog(nullptr, "Owner");
    QWidget* parent = nullptr;
    bool onMainThread = false;
    int workerAnswer = 0;
    ThreadPtr<FunctionThread> worker;
    // Started from the show event, the worker asks for its box when the dialog is already modal.
    dialog.OnShow = [&] {
        worker = MakeThread<FunctionThread>(
            false, [&](FunctionThread&) { workerAnswer = ShowMessageBox("from a worker", "", MB_YESNO); });
    };
    QtMessageBoxes boxes;
    // The worker's box comes up inside the dialog's loop.
    WhenBoxShown([&](QMessageBox* box) {
        parent = box->parentWidget();
        // A QObject belongs to the thread that created it, so this tells where the box was made.
        onMainThread = box->thread() == QCoreApplication::instance()->thread();
        ButtonsOf(box)[1]->click();
        // Put off by a timer so that the click is finished and the box's inner loop can end before
        // the dialog's own loop does.
        QTimer::singleShot(0, &dialog, [&] { dialog.SetModalResult(mrOk); });
    });
    dialog.ShowModal();
    // The worker's thread writes workerAnswer, so the worker is released before the value is
    // checked.
    worker.reset();
    EXPECT_EQ(parent, &dialog);
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(workerAnswer, IDNO);
}

// Each line shows on one line, whatever the font draws: the application's own (Latin letters in
// one font, Japanese in another, as under LANG=C.UTF-8), and fonts larger than the 12 pixels the
// texts were written for. The label lays out in fractions of a pixel, so a width off by a fraction
// breaks the widest line before its last piece.
TEST(QtMessageBoxesTest, EachLineOfTheTextShowsWholeInTheFontInUse) {
    // The font is set for the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QFont applicationFont = QApplication::font();
    const std::string text =
        "予約機能を有効にするために、「orbitClip スケジューラー」をスタートアップに登録します。\n"
        "必要がなくなれば、設定画面にてスタートアップ登録を解除することができます。";
    std::vector<QFont> fonts;
    for (const int pixels : {9, 10, 11, 12, 13, 14, 15, 16}) {
        // The loop variable is a copy, so applicationFont keeps its own size.
        for (QFont font : {applicationFont, QFont("IPAGothic")}) {
            font.setPixelSize(pixels);
            fonts.push_back(font);
        }
    }
    for (const QFont& font : fonts) {
        SCOPED_TRACE(font.toString().toStdString());
        QApplication::setFont(font);
        ShowBox(text, "orbitClip3", MB_OKCANCEL | MB_ICONINFORMATION, [&](QMessageBox* box) {
            // This is the object name Qt itself gives to the text label of a QMessageBox.
            auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            ASSERT_TRUE(label);
            // If the label used some other font, the line check below would prove nothing about
            // this one.
            EXPECT_EQ(label->font().family(), font.family());
            EXPECT_EQ(label->font().pixelSize(), font.pixelSize());
            // As many lines as the text has: its height with no limit on the width.
            EXPECT_EQ(label->heightForWidth(label->width()), label->heightForWidth(QWIDGETSIZE_MAX));
            ButtonsOf(box).front()->click();
        });
    }
    QApplication::setFont(applicationFont);
}

}  // namespace
