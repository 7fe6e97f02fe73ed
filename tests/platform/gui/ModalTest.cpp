/*
 * Checks how a dialog form runs modally: the order of its events, how a result closes it or is
 * refused, where it opens and how it grows to fit its layout. In the modal ModalTest cases the
 * steps handed to ExpectModal act as the user. The RealModalLoop cases first call
 * SetModalLoopForTesting(nullptr) and answer from timers, key presses or a worker thread while
 * ShowModal waits. NameDialog records its events in a list, which the tests compare as a whole.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "platform/thread/MainThread.h"
#include "tests/platform/gui/HookedForms.h"
#include "tests/support/FunctionThread.h"
#include "tests/support/ModalScripts.h"

namespace {

// A dialog that refuses to close with OK while its field is empty.
class NameDialog : public HookedDialog {
public:
    NameDialog() : HookedDialog(nullptr, "NameDialog") {
        OnShow = [this] { events.push_back("show"); };
        OnCloseQuery = [this](bool& canClose) {
            events.push_back("query");
            // Only mrOk with an empty name is refused; a cancel passes whatever the name holds.
            canClose = ModalResult() != mrOk || !name.empty();
        };
        OnClose = [this](TCloseAction&) { events.push_back("close"); };
    }
    std::string name;
    std::vector<std::string> events;
};

TEST(ModalTest, AScriptDrivesTheDialogAfterItsShowEventAndTheResultClosesIt) {
    NameDialog dialog;
    // The steps must be registered before ShowModal, which runs them while the dialog is up.
    ExpectModal("NameDialog", {[](TDialogForm& shown) {
                    auto& d = static_cast<NameDialog&>(shown);
                    EXPECT_TRUE(d.isVisible());
                    d.events.push_back("script");
                    d.name = "x";
                    d.SetModalResult(mrOk);
                }});
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.events, (std::vector<std::string>{"show", "script", "query", "close"}));
}

TEST(ModalTest, ARefusingCloseQueryKeepsTheDialogOpenForTheNextStep) {
    NameDialog dialog;
    // The first OK meets an empty name and is refused. The second step finds the result back at
    // mrNone, so the same mrOk can be set again once the name is filled in.
    ExpectModal("NameDialog", {[](TDialogForm& d) { d.SetModalResult(mrOk); },
                               [](TDialogForm& d) {
                                   EXPECT_TRUE(d.InModal());
                                   EXPECT_TRUE(d.isVisible());
                                   EXPECT_EQ(d.ModalResult(), mrNone);
                                   static_cast<NameDialog&>(d).name = "x";
                                   d.SetModalResult(mrOk);
                               }});
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    // Two queries but one close: the close event follows only the query that agreed.
    EXPECT_EQ(dialog.events, (std::vector<std::string>{"show", "query", "query", "close"}));
}

TEST(ModalTest, ADialogLeftOpenOrNeverExpectedFailsTheTest) {
    NameDialog dialog;
    // The macro runs the statement, catches its one non-fatal failure and compares the text, so
    // the failure that is wanted here does not fail this test.
    EXPECT_NONFATAL_FAILURE(
        {
            ExpectModal("NameDialog", {[](TDialogForm&) {}});
            EXPECT_EQ(dialog.ShowModal(), mrNone);
        },
        "stayed open");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_NONFATAL_FAILURE(dialog.ShowModal(), "an unexpected modal dialog: NameDialog");
}

class RealModalLoop : public testing::Test {
protected:
    void SetUp() override { SetModalLoopForTesting(nullptr); }
    // A dialog that hangs must not hang the program.
    void Guard(TDialogForm& dialog) {
        // The dialog is the timer's context object: when the dialog is destroyed first, the timer
        // never fires and the captured reference is not used.
        QTimer::singleShot(20000, &dialog, [&dialog] {
            ADD_FAILURE() << "the dialog did not close";
            dialog.done(0);
        });
    }
};

TEST_F(RealModalLoop, EscapeAndTheCloseButtonAnswerCancelAfterTheCloseQuery) {
    for (const bool escape : {true, false}) {
        NameDialog dialog;
        Guard(dialog);
        // A zero timer set before ShowModal fires only once the modal loop handles events, so the
        // key or the close reaches a dialog that is already up.
        QTimer::singleShot(0, &dialog, [&dialog, escape] {
            if (escape) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            } else {
                dialog.close();
            }
        });
        // The name is still empty here, and the query agrees because the result is not mrOk.
        EXPECT_EQ(dialog.ShowModal(), mrCancel);
        EXPECT_EQ(dialog.events, (std::vector<std::string>{"show", "query", "close"}));
    }
}

TEST_F(RealModalLoop, AWorkersCallsRunInsideTheModalLoopInTheirOrder) {
    NameDialog dialog;
    Guard(dialog);
    std::vector<std::string> order;
    bool modalMeanwhile = true;
    ThreadPtr<FunctionThread> worker;
    // Replaces the handler from NameDialog's constructor, so this dialog records no "show".
    // Starting the worker here makes its calls arrive while the dialog is modal.
    dialog.OnShow = [&] {
        worker = MakeThread<FunctionThread>(false, [&](FunctionThread& self) {
            self.Queue([&] { order.push_back("queued 1"); });
            self.Synchronize([&] {
                order.push_back("synchronized 1");
                modalMeanwhile = modalMeanwhile && dialog.InModal();
            });
            self.Queue([&] { order.push_back("queued 2"); });
            self.Synchronize([&] {
                order.push_back("synchronized 2");
                modalMeanwhile = modalMeanwhile && dialog.InModal();
                // The last of the four calls ends the dialog, so ShowModal returns only after the
                // others have run.
                dialog.SetModalResult(mrCancel);
            });
        });
    };
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    // The worker's function holds references to the locals of this test, so it is released before
    // they are checked.
    worker.reset();
    EXPECT_TRUE(modalMeanwhile);
    EXPECT_EQ(order, (std::vector<std::string>{"queued 1", "synchronized 1", "queued 2", "synchronized 2"}));
}

TEST_F(RealModalLoop, AModalDialogOpensOverTheCentreOfItsOwner) {
    HookedForm owner;
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    HookedDialog dialog(&owner, "Centred");
    dialog.resize(200, 100);
    Guard(dialog);
    QPoint centre;
    QTimer::singleShot(0, &dialog, [&] {
        centre = dialog.geometry().center();
        dialog.SetModalResult(mrOk);
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    // One pixel is allowed because QRect::center() rounds to whole pixels.
    EXPECT_LE((centre - owner.geometry().center()).manhattanLength(), 1);

    // Not past the edge of the owner's screen.
    owner.move(-500, -500);
    QRect placed;
    // The same dialog is shown a second time, and the timer set by Guard above still covers it.
    QTimer::singleShot(0, &dialog, [&] {
        placed = dialog.geometry();
        dialog.SetModalResult(mrOk);
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(placed));
    EXPECT_LE((placed.topLeft() - screen.topLeft()).manhattanLength(), 4);  // a frame may push it in
}

// The design's pixel sizes were drawn for a smaller font: a fixed size grows where the texts need
// more room in the font in use, and stays where they have enough.
TEST(ModalTest, AFixedSizeDialogGrowsToItsLayoutWhenShownAndNeverShrinks) {
    // 60 x 30 is too small for the two texts and must grow; 400 x 300 has room and must stay as
    // designed.
    for (const QSize design : {QSize(60, 30), QSize(400, 300)}) {
        SCOPED_TRACE(design.width());
        HookedDialog dialog(nullptr, "Fixed");
        auto* layout = new QVBoxLayout(&dialog);
        auto* label = new QLabel("予約機能を有効にするために登録します。", &dialog);
        auto* button = new QPushButton("スタートアップに登録する", &dialog);
        layout->addWidget(label);
        layout->addWidget(button);
        // Sets the minimum and the maximum size alike, so growing has to raise both for the dialog
        // to stay fixed.
        dialog.setFixedSize(design);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()));
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "still fixed";
        // expandedTo takes the larger value for width and height separately, so a dimension with
        // enough room keeps its design value.
        EXPECT_EQ(dialog.size(), design.expandedTo(dialog.minimumSizeHint()));
        EXPECT_EQ(dialog.size() == design, design.width() == 400);
    }
}

}  // namespace
