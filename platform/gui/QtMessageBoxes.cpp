#include "platform/gui/QtMessageBoxes.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/gui/Form.h"
#include "platform/gui/GuiApplication.h"
#include "platform/thread/MainThread.h"

namespace platform {
namespace {

struct Button {
    const char* text;
    int answer;
};

const Button kOk{"OK", IDOK};
const Button kCancel{"キャンセル", IDCANCEL};
const Button kYes{"はい(&Y)", IDYES};
const Button kNo{"いいえ(&N)", IDNO};
const Button kAbort{"中止(&A)", IDABORT};
const Button kRetry{"再試行(&R)", IDRETRY};
const Button kIgnore{"無視(&I)", IDIGNORE};

std::vector<Button> ButtonsOf(unsigned style) {
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {kOk, kCancel};
    case MB_ABORTRETRYIGNORE: return {kAbort, kRetry, kIgnore};
    case MB_YESNOCANCEL: return {kYes, kNo, kCancel};
    case MB_YESNO: return {kYes, kNo};
    case MB_RETRYCANCEL: return {kRetry, kCancel};
    default: return {kOk};
    }
}

QMessageBox::Icon IconOf(unsigned style) {
    switch (style & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// Each line of the text on one line, as wide as the font in use draws it: the box's own limit, half
// the screen, breaks a long Japanese line anywhere in it. A line wider than the screen still wraps.
void KeepLinesWhole(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>("qt_msgbox_label");
    if (!label) return;
    // The label lays text out in fractions of a pixel: a width rounded down by a fraction wraps.
    const QFontMetricsF metrics(label->font());
    qreal widestText = 0;
    for (const QString& line : box.text().split('\n'))
        widestText = std::max(widestText, metrics.horizontalAdvance(line));
    const int widest = static_cast<int>(std::ceil(widestText));
    const int margins = label->contentsMargins().left() + label->contentsMargins().right() + 2 * label->margin();
    const QScreen* screen = box.screen();
    const int limit = screen ? screen->availableGeometry().width() * 7 / 8 : widest + margins;
    label->setMinimumWidth(std::min(widest + margins, limit));
}

// The window the box belongs to, as the program's owner window was.
QWidget* Owner() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    const TGuiApplication* application = TGuiApplication::Instance();
    TCustomForm* mainForm = application ? application->MainForm() : nullptr;
    return mainForm && mainForm->AsWidget()->isVisible() ? mainForm->AsWidget() : nullptr;
}

int ShowOnMainThread(const std::string& text, const std::string& caption, unsigned style) {
    QMessageBox box(Owner());
    box.setWindowTitle(QString::fromStdString(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    box.setIcon(IconOf(style));
    KeepLinesWhole(box);

    const std::vector<Button> buttons = ButtonsOf(style);
    std::vector<std::pair<QPushButton*, int>> answers;
    for (const Button& button : buttons) {
        // One role for all keeps the buttons in the order given; Escape is set below.
        QPushButton* pushButton = box.addButton(QString::fromUtf8(button.text), QMessageBox::ActionRole);
        answers.emplace_back(pushButton, button.answer);
        if (button.answer == IDCANCEL) box.setEscapeButton(pushButton);
    }
    if (buttons.size() == 1) box.setEscapeButton(answers.front().first);
    const std::size_t defaultIndex = (style & MB_DEFBUTTON2) && answers.size() > 1 ? 1 : 0;
    box.setDefaultButton(answers[defaultIndex].first);

    box.exec();
    for (const auto& [pushButton, answer] : answers) {
        if (box.clickedButton() == pushButton) return answer;
    }
    return IDCANCEL;  // the box went without a button (its owner closed it)
}

}  // namespace

QtMessageBoxes::QtMessageBoxes() { SetMessageBoxHost(this); }

QtMessageBoxes::~QtMessageBoxes() { SetMessageBoxHost(nullptr); }

int QtMessageBoxes::Show(const std::string& text, const std::string& caption, unsigned style) {
    int answer = IDCANCEL;
    RunOnMainThread([&] { answer = ShowOnMainThread(text, caption, style); });
    return answer;
}

}  // namespace platform
