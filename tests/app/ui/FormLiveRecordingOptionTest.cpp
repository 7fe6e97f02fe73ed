/*
 * Runs the dialog that asks for a live recording's waiting time and retry interval, both in
 * minutes, over a fresh registry and default settings. Some cases build the dialog without showing
 * it and move its bars directly; the last one shows it modally through Ask(), which queues a
 * script of steps, runs it inside ShowModal() and returns the modal result with the two getters'
 * values. The steps come from small factories, one for each thing a user can do. What OK or Cancel
 * stored is then read from the shared configuration and, after a save, from the registry.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "app/foundation/ConfigManager.h"
#include "app/ui/schedule/FormLiveRecordingOption.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/ModalScripts.h"

namespace {

// Steps receive the base dialog. A cast to a reference throws std::bad_cast when some other form
// is shown, so a wrong dialog cannot pass for this one.
TLiveRecordingOptionForm& Options(TDialogForm& dialog) { return dynamic_cast<TLiveRecordingOptionForm&>(dialog); }

class LiveRecordingOptionTest : public testing::Test {
protected:
    // The configuration object is shared by the whole process, so it is reset before and after
    // each test, and neither an earlier test's options nor these leak into the next one.
    LiveRecordingOptionTest() { GetConfigManager()->Config = TAppConfig(); }
    ~LiveRecordingOptionTest() override { GetConfigManager()->Config = TAppConfig(); }

    // Shows the dialog modally with `steps`; answers its result and the two options.
    static std::tuple<int, int, int> Ask(std::vector<ModalStep> steps) {
        const FormPtr<TLiveRecordingOptionForm> form(new TLiveRecordingOptionForm(nullptr));
        // The script is queued before ShowModal(), which returns once the dialog has closed. The
        // last step therefore has to be Ok() or Cancel().
        ExpectModal("LiveRecordingOptionForm", std::move(steps));
        const int result = form->ShowModal();
        return {result, form->GetRetireMinutes(), form->GetRetryIntervalMinutes()};
    }
    static ModalStep Retire(int minutes) {
        return [minutes](TDialogForm& dialog) { Options(dialog).tbRetireMinutes->setValue(minutes); };
    }
    // Use it after Retire(): the retry bar's maximum follows the retire bar, and QSlider clamps
    // setValue() to its range.
    static ModalStep Retry(int minutes) {
        return [minutes](TDialogForm& dialog) { Options(dialog).tbRetryIntervalMinutes->setValue(minutes); };
    }
    static ModalStep Check() {
        return [](TDialogForm& dialog) { Options(dialog).chbAlwaysUseThisOption->setChecked(true); };
    }
    static ModalStep Ok() {
        return [](TDialogForm& dialog) { Options(dialog).btnDownload->click(); };
    }
    static ModalStep Cancel() {
        return [](TDialogForm& dialog) { Options(dialog).btnCancel->click(); };
    }

    FreshRegistry registry;
};

TEST_F(LiveRecordingOptionTest, OpensWithoutRetryingWhateverTheSettingsSay) {
    // Values unlike the expected 0 and 1, so a dialog that took them over would show 30 and 5.
    GetConfigManager()->Config.LiveRecording = {false, 30, 5};
    const FormPtr<TLiveRecordingOptionForm> form(new TLiveRecordingOptionForm(nullptr));
    EXPECT_EQ(form->Caption(), "ライブストリーム録画の設定");
    EXPECT_EQ(form->size(), QSize(406, 145));
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_EQ(form->tbRetireMinutes->minimum(), 0);
    EXPECT_EQ(form->tbRetireMinutes->maximum(), 60);
    EXPECT_EQ(form->tbRetireMinutes->value(), 0);
    EXPECT_TRUE(form->tbRetireMinutes->isEnabled());
    EXPECT_EQ(form->tbRetryIntervalMinutes->minimum(), 1);
    EXPECT_EQ(form->tbRetryIntervalMinutes->value(), 1);
    EXPECT_FALSE(form->tbRetryIntervalMinutes->isEnabled());
    for (const auto& [edit, text] : {std::pair{form->edtRetireMinutes, "0"}, {form->edtRetryIntervalMinutes, "1"}}) {
        EXPECT_EQ(edit->text(), text);
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_FALSE(edit->isEnabled());
        EXPECT_EQ(edit->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(form->Label1->text(), "分間オフライン状態が続くまで");
    EXPECT_EQ(form->Label2->text(), "分おきに再試行する。");
    EXPECT_EQ(form->chbAlwaysUseThisOption->text(), "この設定を常に使用する(&A)");
    EXPECT_FALSE(form->chbAlwaysUseThisOption->isChecked());
    EXPECT_TRUE(form->btnDownload->isDefault());
    EXPECT_EQ(form->btnDownload->text(), "OK");
    EXPECT_EQ(form->btnCancel->text(), "キャンセル");
    EXPECT_EQ(form->GetRetireMinutes(), 0);
    // The bar cannot stand below 1, so the getter itself answers 0 while the waiting time is 0.
    EXPECT_EQ(form->GetRetryIntervalMinutes(), 0);
}

TEST_F(LiveRecordingOptionTest, TheRetryBarFollowsTheRetireBar) {
    const FormPtr<TLiveRecordingOptionForm> form(new TLiveRecordingOptionForm(nullptr));
    QSlider* retire = form->tbRetireMinutes;
    QSlider* retry = form->tbRetryIntervalMinutes;
    retire->setValue(10);
    retry->setValue(4);
    EXPECT_EQ(form->edtRetireMinutes->text(), "10");
    EXPECT_TRUE(form->edtRetireMinutes->isEnabled());
    EXPECT_TRUE(retry->isEnabled());
    EXPECT_TRUE(form->edtRetryIntervalMinutes->isEnabled());
    EXPECT_EQ(form->edtRetryIntervalMinutes->text(), "4");
    EXPECT_EQ(std::pair(form->GetRetireMinutes(), form->GetRetryIntervalMinutes()), std::pair(10, 4));

    // A lower waiting time pulls the retry interval down with it.
    retire->setValue(2);
    // The new maximum 2 clamps the interval from 4 to 2.
    EXPECT_EQ(retry->maximum(), 2);
    EXPECT_EQ(retry->value(), 2);
    EXPECT_EQ(form->edtRetryIntervalMinutes->text(), "2");

    // At 0 the retry bar keeps its range, minimum 1, and the options say no retrying.
    retire->setValue(10);
    retire->setValue(0);
    EXPECT_EQ(retry->minimum(), 1);
    EXPECT_EQ(retry->maximum(), 10);
    EXPECT_EQ(retry->value(), 2);
    EXPECT_FALSE(retry->isEnabled());
    EXPECT_FALSE(form->edtRetireMinutes->isEnabled());
    EXPECT_FALSE(form->edtRetryIntervalMinutes->isEnabled());
    EXPECT_EQ(form->edtRetireMinutes->text(), "0");
    EXPECT_EQ(std::pair(form->GetRetireMinutes(), form->GetRetryIntervalMinutes()), std::pair(0, 0));

    // The interval may be as long as the whole waiting time, up to the top of both bars.
    retire->setValue(60);
    retry->setValue(60);
    EXPECT_EQ(form->GetRetryIntervalMinutes(), 60);
}

TEST_F(LiveRecordingOptionTest, OkAnswersTheOptionsAndStoresOnlyTheFlagUnlessItIsChecked) {
    EXPECT_EQ(Ask({Ok()}), std::make_tuple(int(mrOk), 0, 0));
    EXPECT_EQ(Ask({Retire(10), Retry(4), Ok()}), std::make_tuple(int(mrOk), 10, 4));
    EXPECT_FALSE(GetConfigManager()->Config.LiveRecording.AlwaysUseThisOption);
    EXPECT_EQ(GetConfigManager()->Config.LiveRecording.RetireMinutes, 0);

    GetConfigManager()->Config.LiveRecording.AlwaysUseThisOption = true;
    // Cancel stores nothing: the flag keeps the value set above, and the minutes stay 0 though the
    // bar went to 5.
    EXPECT_EQ(std::get<0>(Ask({Retire(5), Check(), Cancel()})), int(mrCancel));
    EXPECT_TRUE(GetConfigManager()->Config.LiveRecording.AlwaysUseThisOption);
    EXPECT_EQ(GetConfigManager()->Config.LiveRecording.RetireMinutes, 0);
    // Cleared so that the true expected below can come only from the checked box.
    GetConfigManager()->Config.LiveRecording.AlwaysUseThisOption = false;

    EXPECT_EQ(Ask({Retire(10), Retry(4), Check(), Ok()}), std::make_tuple(int(mrOk), 10, 4));
    const TAppConfig::TLiveRecording& stored = GetConfigManager()->Config.LiveRecording;
    EXPECT_TRUE(stored.AlwaysUseThisOption);
    EXPECT_EQ(stored.RetireMinutes, 10);
    EXPECT_EQ(stored.RetryIntervalMinutes, 4);
    GetConfigManager()->SaveSettings();
    // The fallback -1 is none of the stored values, so a key that was not written shows up.
    EXPECT_EQ(GetConfigManager()->ReadInteger("LiveRecording", "AlwaysUseThisOption", -1), 1);
    EXPECT_EQ(GetConfigManager()->ReadInteger("LiveRecording", "RetireMinutes", -1), 10);
    EXPECT_EQ(GetConfigManager()->ReadInteger("LiveRecording", "RetryIntervalMinutes", -1), 4);
}

}  // namespace
