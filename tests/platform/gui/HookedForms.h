/*
 * Turns the virtual events of a form base class into settable function members, so that a test
 * gives each object its own handlers without writing a subclass. Every override forwards its
 * arguments by reference to its member when that is set and does nothing otherwise.
 */
#pragma once

#include <functional>

#include "platform/gui/Form.h"

// A form (or dialog) whose designer events the test sets.
template <class Base>
class Hooked : public Base {
public:
    explicit Hooked(QWidget* owner = nullptr, const QString& name = "HookedForm") : Base(owner, name) {}

    std::function<void()> OnShow;
    std::function<void(bool& canClose)> OnCloseQuery;
    std::function<void(TCloseAction& action)> OnClose;
    std::function<void()> OnResize;
    std::function<void(QPainter& canvas)> OnPaint;
    std::function<void(TMessage& message)> OnMessage;

    // Does not pass the message on to the base, whether a handler is set or not.
    void Dispatch(TMessage& message) override {
        if (OnMessage) OnMessage(message);
    }

protected:
    void FormShow() override {
        if (OnShow) OnShow();
    }
    void FormCloseQuery(bool& canClose) override {
        if (OnCloseQuery) OnCloseQuery(canClose);
    }
    void FormClose(TCloseAction& action) override {
        if (OnClose) OnClose(action);
    }
    void FormResize() override {
        if (OnResize) OnResize();
    }
    void FormPaint(QPainter& canvas) override {
        if (OnPaint) OnPaint(canvas);
    }
};

using HookedForm = Hooked<TForm>;
using HookedDialog = Hooked<TDialogForm>;
