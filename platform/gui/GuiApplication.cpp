/*
 * Owns the program's forms and runs its event loop from the first show to an ordered shutdown.
 * Adopted forms stay in a list whose first entry is the main form; Terminate ends the loop, and
 * Run then calls Shutdown.
 */
#include "platform/gui/GuiApplication.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>

#include "platform/gui/Form.h"
#include "platform/thread/MainThread.h"
#include "platform/thread/Thread.h"

namespace {
TGuiApplication* instance = nullptr;
}

TGuiApplication::TGuiApplication() : previous_(Application) {
    Application = this;
    instance = this;
    QApplication::setQuitOnLastWindowClosed(false);
}

TGuiApplication::~TGuiApplication() {
    Shutdown();
    QApplication::setQuitOnLastWindowClosed(true);
    platform::SetMainThreadShuttingDown(false);
    instance = nullptr;
    Application = previous_;
}

TGuiApplication* TGuiApplication::Instance() { return instance; }

void TGuiApplication::Adopt(TCustomForm* form, std::function<void()> clearGlobal) {
    QWidget* widget = form->AsWidget();
    forms_.push_back({form, widget, std::move(clearGlobal)});
    QObject::connect(widget, &QObject::destroyed, [this, form] {
        const auto found =
            std::find_if(forms_.begin(), forms_.end(), [form](const OwnedForm& f) { return f.form == form; });
        if (found == forms_.end()) return;
        // Taken out before the erase destroys the entry. It is called without a check, so Adopt
        // needs a non-empty function.
        const std::function<void()> clear = std::move(found->clearGlobal);
        forms_.erase(found);
        clear();
    });
}

TCustomForm* TGuiApplication::MainForm() const { return forms_.empty() ? nullptr : forms_.front().form; }

void TGuiApplication::Run() {
    if (ShowMainForm && MainForm()) MainForm()->AsWidget()->show();
    // An exit requested before the loop starts has no effect on it, so an early Terminate is
    // remembered in the flag.
    if (!terminated_) QApplication::exec();
    Shutdown();
}

void TGuiApplication::Terminate() {
    terminated_ = true;
    QApplication::exit(0);
}

void TGuiApplication::ProcessMessages() { QApplication::processEvents(); }

void TGuiApplication::BeginShutdown() { platform::SetMainThreadShuttingDown(true); }

void TGuiApplication::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    BeginShutdown();
    if (OnShutdown) OnShutdown();
    // Their end events may still reach the forms.
    CancelAndWaitForSelfFreeingThreads();
    // Every form's life ends before the first is deleted, so no handler runs on a form while
    // others are going.
    for (const OwnedForm& owned : forms_) owned.form->BeginDestroy();
    for (const OwnedForm& owned : forms_) {
        // Detached so that deleting an owner does not take its forms along; they go last adopted
        // first.
        if (owned.widget) owned.widget->setParent(nullptr);
    }
    while (!forms_.empty()) {
        OwnedForm owned = std::move(forms_.back());
        // Removed before the delete, so the destroyed handler finds no entry and clearGlobal runs
        // once.
        forms_.pop_back();
        delete owned.form;
        owned.clearGlobal();
    }
}
