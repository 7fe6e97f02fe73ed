/*
 * These tests check the dialog that registers a favourite search, both as an object and as a modal
 * window. The first two create the form without showing it and compare its controls with what its
 * getters and setters say. The others go through AddScheduleDialogTest: a list of steps is queued,
 * the dialog is shown, the steps type and click in it, and the result of ShowModal is compared.
 * Expected message boxes are registered before the dialog opens.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include "app/ui/collector/FormAddSchedule.h"
#include "platform/gui/LabeledEdit.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ModalScripts.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace {

constexpr unsigned kInformation = platform::MB_ICONINFORMATION | platform::MB_OK;

// The cast is to a reference, so a dialog of another class raises std::bad_cast instead of giving
// a null pointer.
TAddScheduleForm& Dialog(TDialogForm& dialog) { return dynamic_cast<TAddScheduleForm&>(dialog); }

// Reads the check boxes themselves, so SetWeekFlags can be tested without relying on GetWeekFlags.
std::vector<bool> CheckedDays(const TAddScheduleForm& form) {
    std::vector<bool> checked;
    for (int i = 0; i < form.clbWeekFlags->count(); ++i) {
        checked.push_back(form.clbWeekFlags->item(i)->checkState() == Qt::Checked);
    }
    return checked;
}

TEST(AddScheduleFormTest, ANewDialogHasEveryDayCheckedButDisabledAndTheTimeNow) {
    // Must exist before the form, which takes its start time from the clock when it is created.
    ManualClock clock;  // 9:30:05
    const FormPtr<TAddScheduleForm> form(new TAddScheduleForm(nullptr));
    EXPECT_EQ(form->Caption(), "お気に入り検索の登録");
    EXPECT_EQ(form->size(), QSize(333, 355));
    EXPECT_EQ(form->edtName->EditLabel->text(), "名前(&N)");
    EXPECT_EQ(form->GroupBox1->title(), "お気に入り検索の自動実行");
    ASSERT_EQ(form->clbWeekFlags->count(), 7);
    EXPECT_EQ(form->clbWeekFlags->item(0)->text(), "日曜日");
    EXPECT_EQ(form->clbWeekFlags->item(6)->text(), "土曜日");
    // One character per day, Sunday first and Saturday last, "1" for a checked day.
    EXPECT_EQ(form->GetWeekFlags(), L"1111111");
    EXPECT_FALSE(form->clbWeekFlags->isEnabled());
    EXPECT_FALSE(form->dtpTime->isEnabled());
    EXPECT_FALSE(form->chbAutoExecute->isChecked());
    EXPECT_FALSE(form->chbAutoCopyPSP->isChecked());
    EXPECT_FALSE(form->chbAutoCopyPSP->isEnabled());
    EXPECT_FALSE(form->dtpTime->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(form->dtpTime->time(), QTime(9, 30, 5, 499));
    EXPECT_EQ(form->GetAutoCopyDestination(), L"");

    form->SetAutoExecute(true);
    EXPECT_TRUE(form->clbWeekFlags->isEnabled());
    EXPECT_TRUE(form->dtpTime->isEnabled());
    // The box was checked by SetAutoExecute, so this click clears it. The setter and the click
    // must both switch the day list and the time field.
    form->chbAutoExecute->click();
    EXPECT_FALSE(form->clbWeekFlags->isEnabled()) << "the click handler follows the box";
    EXPECT_FALSE(form->dtpTime->isEnabled());
    form->EnableAutoCopy();
    EXPECT_TRUE(form->chbAutoCopyPSP->isEnabled());
}

TEST(AddScheduleFormTest, ValuesGoInAndComeOutAsTheCallersStoreThem) {
    const FormPtr<TAddScheduleForm> form(new TAddScheduleForm(nullptr));
    // A short text leaves the remaining days unchecked: "101" becomes "1010000".
    form->SetWeekFlags(L"101");
    EXPECT_EQ(CheckedDays(*form), (std::vector<bool>{true, false, true, false, false, false, false}));
    EXPECT_EQ(form->GetWeekFlags(), L"1010000");
    // Just the first seven characters count, and anything but "1" means unchecked. "01x0001" is
    // read as "0100001", and the last four ones are ignored. Days checked by the call before are
    // cleared.
    form->SetWeekFlags(L"01x00011111");
    EXPECT_EQ(form->GetWeekFlags(), L"0100001");
    form->SetAutoCopyDestination(L"PSP");
    EXPECT_TRUE(form->chbAutoCopyPSP->isChecked());
    EXPECT_EQ(form->GetAutoCopyDestination(), L"PSP");
    // The comparison is case sensitive, so "psp" also clears the box that "PSP" had checked.
    form->SetAutoCopyDestination(L"psp");
    EXPECT_FALSE(form->chbAutoCopyPSP->isChecked());
    form->SetScheduleName(L"猫の動画");
    EXPECT_EQ(form->GetScheduleName(), L"猫の動画");
    form->dtpTime->setTime(QTime(7, 30));
    // The start time is a fraction of a day without a date; 7:30 is 7.5 / 24 = 0.3125.
    EXPECT_DOUBLE_EQ(form->GetStartTime(), EncodeTime(7, 30, 0, 0));
    // The date part is dropped on the way in, and only the time of day reaches the field.
    form->SetStartTime(EncodeDate(2015, 2, 1) + EncodeTime(23, 59, 58, 0));
    EXPECT_EQ(form->dtpTime->time(), QTime(23, 59, 58));
}

class AddScheduleDialogTest : public testing::Test {
protected:
    // Shows the dialog with `steps` and answers its result.
    int Show(std::vector<ModalStep> steps) {
        // The steps have to be queued first, because ShowModal does not return until the dialog is
        // closed.
        ExpectModal("AddScheduleForm", std::move(steps));
        return form->ShowModal();
    }
    static ModalStep Name(const char* name) {
        // Keeps just the pointer, so the name must outlive the step; the string literals used here
        // do.
        return [name](TDialogForm& dialog) { Dialog(dialog).edtName->setText(QString::fromUtf8(name)); };
    }
    static ModalStep Ok() {
        return [](TDialogForm& dialog) { Dialog(dialog).btnOk->click(); };
    }
    static ModalStep Step(std::function<void(TAddScheduleForm&)> step) {
        return [step = std::move(step)](TDialogForm& dialog) { step(Dialog(dialog)); };
    }

    FormPtr<TAddScheduleForm> form{new TAddScheduleForm(nullptr)};
};

// The first OK finds nothing but blanks, shows the message and leaves the dialog open, so the
// remaining steps still have a window to work on. Blanks around a real name are accepted and not
// trimmed.
TEST_F(AddScheduleDialogTest, ABlankNameIsRefusedAndTheDialogStays) {
    ExpectMessageBox("名前を入力してください。", "未入力項目があります", kInformation, platform::IDOK);
    EXPECT_EQ(Show({Name(" \t "), Ok(), Step([](TAddScheduleForm& dialog) { EXPECT_TRUE(dialog.isVisible()); }),
                    Name(" 猫 "), Ok()}),
              mrOk);
    EXPECT_EQ(form->GetScheduleName(), L" 猫 ") << "kept as typed";
}

// The first OK comes with automatic execution on and no day checked, and is refused. The second
// click on the box turns it off again, and the same empty week is then accepted. One message is
// expected for the two attempts.
TEST_F(AddScheduleDialogTest, AutoExecuteNeedsADayButWithoutItNoneIsFine) {
    const auto noDays = Step([](TAddScheduleForm& dialog) { dialog.SetWeekFlags(L"0000000"); });
    ExpectMessageBox("曜日が一つもチェックされていません。", "情報", kInformation, platform::IDOK);
    EXPECT_EQ(Show({Name("猫"), noDays, Step([](TAddScheduleForm& dialog) { dialog.chbAutoExecute->click(); }), Ok(),
                    Step([](TAddScheduleForm& dialog) { dialog.chbAutoExecute->click(); }), Ok()}),
              mrOk);
    EXPECT_FALSE(form->chbAutoExecute->isChecked());
    EXPECT_EQ(form->GetWeekFlags(), L"0000000");
}

// The same form is shown twice, so it must also be usable again after a cancel.
TEST_F(AddScheduleDialogTest, CancelAndEscapeAnswerCancel) {
    EXPECT_EQ(Show({Name("猫"), Step([](TAddScheduleForm& dialog) { dialog.btnCancel->click(); })}), mrCancel);
    EXPECT_EQ(Show({Name("猫"), Step([](TAddScheduleForm& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); })}),
              mrCancel);
}

}  // namespace
