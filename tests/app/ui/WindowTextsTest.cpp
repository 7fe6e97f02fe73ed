#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/foundation/ConfigManager.h"
#include "app/ui/FormConfig.h"
#include "app/ui/FormUpdateAvailable.h"
#include "app/ui/browser/FormAddFavorite.h"
#include "app/ui/collector/FormAddSchedule.h"
#include "app/ui/schedule/FormLiveRecordingOption.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/ScratchFolder.h"

namespace {

// The text as drawn: "&&" is one "&", a single "&" marks the mnemonic and is not drawn.
QString Drawn(QString text) {
    text.replace("&&", QString(QChar(1)));
    text.remove('&');
    return text.replace(QChar(1), '&');
}

// The controls of `window` whose fixed text does not show whole, each as "name: text": the width
// the control's font draws the text in, with the room the control itself takes around it, against
// the control's width. Labels of one line, buttons, check boxes, radio buttons, group boxes' titles
// and the items of lists.
std::vector<std::string> CutTexts(QWidget& window) {
    std::vector<std::string> cut;
    const auto report = [&](const QWidget* control, const QString& text) {
        cut.push_back(control->objectName().toStdString() + ": " + text.toStdString());
    };
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (!control->isVisibleTo(&window)) continue;
        const QFontMetrics metrics(control->font());
        if (auto* label = qobject_cast<QLabel*>(control)) {
            if (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText) continue;
            const QString text = label->buddy() ? Drawn(label->text()) : label->text();
            int widest = 0;
            for (const QString& line : text.split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
            if (widest + 2 * label->margin() + label->indent() > label->contentsRect().width()) report(label, text);
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            const QStyle* style = button->style();
            const int around = 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) / 2 +
                                    style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
            const QString text = Drawn(button->text());
            if (!text.isEmpty() && metrics.horizontalAdvance(text) + around > button->width()) report(button, text);
        } else if (qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control)) {
            // The style's size of indicator, spacing and text.
            auto* box = static_cast<QAbstractButton*>(control);
            if (!box->text().isEmpty() && box->sizeHint().width() > box->width()) report(box, Drawn(box->text()));
        } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
            const QString title = Drawn(group->title());
            if (metrics.horizontalAdvance(title) > group->width()) report(group, title);
        } else if (auto* list = qobject_cast<QListWidget*>(control)) {
            // An item's own measure (check box, text and margins) from a list like it without sizes set.
            QListWidget probe;
            probe.setFont(list->font());
            const QRect visible = list->viewport()->rect();
            for (int i = 0; i < list->count(); ++i) {
                auto* item = new QListWidgetItem(list->item(i)->text(), &probe);
                item->setData(Qt::CheckStateRole, list->item(i)->data(Qt::CheckStateRole));
                const int needed = probe.sizeHintForIndex(probe.model()->index(i, 0)).width();
                const QRect shown = list->visualRect(list->model()->index(i, 0));
                if (!visible.contains(shown) || needed > shown.width()) report(list, list->item(i)->text());
            }
        }
    }
    return cut;
}

struct WindowCase {
    const char* name;
    // Makes the window; `folder` is the test's own.
    std::function<QWidget*(const std::string& folder)> make;
};

// A desktop's style that gives layouts twice the room around and between their controls.
class RoomyStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        const int pixels = QProxyStyle::pixelMetric(metric, option, widget);
        switch (metric) {
        case PM_LayoutLeftMargin:
        case PM_LayoutTopMargin:
        case PM_LayoutRightMargin:
        case PM_LayoutBottomMargin:
        case PM_LayoutHorizontalSpacing:
        case PM_LayoutVerticalSpacing: return 2 * pixels;
        default: return pixels;
        }
    }
};

// What the window meets on a desktop: the program's own font and the test's style, a larger font,
// or a roomier style.
enum class Desktop { AsDesigned, LargerFont, RoomyStyle };

class WindowTextsTest : public testing::TestWithParam<std::tuple<WindowCase, Desktop>> {
protected:
    WindowTextsTest() { GetConfigManager()->Config = TAppConfig(); }
    ~WindowTextsTest() override {
        GetConfigManager()->Config = TAppConfig();
        if (roomy_) QApplication::setStyle(QStyleFactory::create(styleName_));
    }

    // The window as the desktop has it, not shown yet.
    std::unique_ptr<QWidget, std::function<void(QWidget*)>> Make() {
        const auto& [window, desktop] = GetParam();
        if (desktop == Desktop::RoomyStyle) {
            roomy_ = true;
            QApplication::setStyle(new RoomyStyle(QStyleFactory::create(styleName_)));
        }
        std::unique_ptr<QWidget, std::function<void(QWidget*)>> made(window.make(scratch / ""), [](QWidget* widget) {
            if (auto* form = dynamic_cast<TCustomForm*>(widget)) form->BeginDestroy();
            delete widget;
        });
        if (desktop == Desktop::LargerFont) {
            QFont font = made->font();
            font.setPixelSize(16);
            made->setFont(font);
        }
        return made;
    }

    FreshRegistry registry;
    ScratchFolder scratch;

private:
    const QString styleName_ = QApplication::style()->name();
    bool roomy_ = false;
};

// Every fixed text shows whole when the window opens and at its smallest size, in the font in use.
TEST_P(WindowTextsTest, EveryFixedTextShowsWholeAtTheDefaultAndTheMinimumSize) {
    const auto window = Make();
    const QSize design = window->size();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(CutTexts(*window), std::vector<std::string>{}) << "at the default size";
    EXPECT_GE(window->width(), design.width()) << "never smaller than the design";
    EXPECT_GE(window->height(), design.height());
    window->resize(window->minimumSize());
    QCoreApplication::processEvents();
    EXPECT_EQ(CutTexts(*window), std::vector<std::string>{}) << "at the minimum size";
}

std::string CaseName(const testing::TestParamInfo<std::tuple<WindowCase, Desktop>>& info) {
    static const char* const desktops[] = {"AsDesigned", "LargerFont", "RoomyStyle"};
    return std::string(std::get<0>(info.param).name) + "_" + desktops[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowTextsTest,
    testing::Combine(
        testing::Values(WindowCase{"AddSchedule", [](const std::string&) { return new TAddScheduleForm(nullptr); }},
                        WindowCase{"Config", [](const std::string&) { return new TConfigForm(nullptr); }},
                        WindowCase{"LiveRecordingOption",
                                   [](const std::string&) { return new TLiveRecordingOptionForm(nullptr); }},
                        WindowCase{"UpdateAvailable",
                                   [](const std::string&) { return new TUpdateAvailableForm(nullptr, "3.1.0.0"); }},
                        WindowCase{"AddFavorite",
                                   [](const std::string& folder) {
                                       return new TAddFavoriteForm(nullptr, L"猫の動画 - ニコニコ動画",
                                                                   std::wstring(folder.begin(), folder.end()));
                                   }}),
        testing::Values(Desktop::AsDesigned, Desktop::LargerFont, Desktop::RoomyStyle)),
    CaseName);

}  // namespace
