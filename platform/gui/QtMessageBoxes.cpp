#include "platform/gui/QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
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
