/*
 * Checks what becomes of a handler's call when its form is on its way out or when the handler
 * throws. Bind ties a member function or a callable to a form and gives a function object, which
 * the tests call directly or hand to a worker's Synchronize or Queue; two tests let Qt deliver an
 * event or a paint instead. An exception ends in a message box, in the trace file or back in the
 * worker, and a bound call to a form that has begun to be destroyed does nothing. The fixture
 * resets the shared counter and supplies the application whose Title heads the expected boxes.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QTest>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/debug/DebugTrace.h"
#include "platform/gui/GuiApplication.h"
#include "platform/thread/MainThread.h"
#include "platform/ui/MessageBox.h"
#include "tests/platform/gui/HookedForms.h"
#include "tests/support/FunctionThread.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace {

using platform::IDOK;
using platform::MB_ICONERROR;
using platform::MB_OK;

// Counts the handlers that ran; a handler that runs on a deleted form would also trip ASan.
int handled = 0;

class EventForm : public HookedForm {
public:
    EventForm() : HookedForm(nullptr, "EventForm") {}
    ~EventForm() override {
        // A control that reports while it is taken down, as a list does when it is cleared.
        if (OnControl) OnControl(this);
    }

    // Counts twice on purpose: calls goes away with the form, while handled can still be read
    // after the form is deleted.
    void Handler(QObject*) {
        ++handled;
        ++calls;
    }
    int Answer(int value) {
        ++handled;
        return value * 2;
    }
    void Throw(const char* message) { throw Exception(message); }
    // Not derived from Exception, so it takes the path of errors that are traced instead of shown.
    void ThrowOther() { throw std::runtime_error("not ours"); }

    std::function<void(QObject* sender)> OnControl;
    int calls = 0;
};

class BindTest : public testing::Test {
protected:
    void SetUp() override {
        handled = 0;
        application.Title = "orbitClip3";
    }
    TGuiApplication application;
};

TEST_F(BindTest, ABoundHandlerRunsAndAnswersUntilItsFormBeginsToBeDestroyed) {
    EventForm form;
    const auto handler = Bind(&form, &EventForm::Handler);
    const std::function<int(int)> answer = Bind(&form, &EventForm::Answer);
    handler(nullptr);
    EXPECT_EQ(answer(21), 42);
    EXPECT_EQ(form.calls, 1);

    // The object itself still exists here, so calls can be read; the bound call stops at the
    // beginning of the destruction, not when the memory goes.
    form.BeginDestroy();
    handler(nullptr);
    // A skipped call still has to return something: 0 here, where the live form gave 42. handled
    // stays at 2, one for Handler and one for Answer.
    EXPECT_EQ(answer(21), 0);
    EXPECT_EQ(form.calls, 1);
    EXPECT_EQ(handled, 2);
}

TEST_F(BindTest, AnExceptionFromAHandlerShowsOneErrorBoxAndAnEmptyMessageNone) {
    EventForm form;
    // The box is expected before the call because it comes up inside it. Only one is announced for
    // the two calls, as the empty message shows none.
    ExpectMessageBox("x", "orbitClip3", MB_OK | MB_ICONERROR, IDOK);
    Bind(&form, &EventForm::Throw)("x");
    Bind(&form, &EventForm::Throw)("");
}

TEST_F(BindTest, AnyOtherExceptionIsTracedAndShowsNothing) {
    ScratchFolder folder;
    const std::string trace = folder / "trace";
    EventForm form;
    {
        ScopedEnv traceFile(platform::kTraceFileVariable, trace);
        Bind(&form, &EventForm::ThrowOther)();
    }
    EXPECT_EQ(ReadTextFile(trace), "an exception escaped an event handler: not ours\n");
}

TEST_F(BindTest, WhatAnUnboundEventHandlerLetsEscapeStopsAtTheApplication) {
    // Plain events: Qt's frames between the handler and the application hold nothing that the
    // unwinding would leave behind.
    class Throwing : public QObject {
    protected:
        bool event(QEvent* event) override {
            if (event->type() == QEvent::User) throw Exception("from an event");
            if (event->type() == QEvent::Type(QEvent::User + 1)) throw std::runtime_error("not ours");
            return QObject::event(event);
        }
    } receiver;
    ExpectMessageBox("from an event", "orbitClip3", MB_OK | MB_ICONERROR, IDOK);
    QEvent ours(QEvent::User);
    QEvent other(QEvent::Type(QEvent::User + 1));
    // That sendEvent returns at all shows the exception went no further than the application; the
    // event then counts as not handled, hence false.
    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &ours));
    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &other));
}

TEST_F(BindTest, AnErrorRaisedWhilePaintingIsShownOnceAfterThePaint) {
    EventForm form;
    form.resize(100, 100);
    bool fail = true;
    form.OnPaint = [&](QPainter&) {
        if (fail) throw Exception("while painting");
    };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ExpectMessageBox("while painting", "orbitClip3", MB_OK | MB_ICONERROR, IDOK);
    // Two paints fail before the event loop runs again, and one box answers for both.
    form.repaint();
    form.repaint();
    fail = false;
    // Both repaints have returned and the box is still outstanding, so it is not opened inside a
    // paint. processEvents brings it up.
    EXPECT_EQ(ExpectedMessageBoxesLeft(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(ExpectedMessageBoxesLeft(), 0);
}

TEST_F(BindTest, InAnEventAWorkerWaitsForTheExceptionGoesBackToTheWorker) {
    EventForm form;
    std::string caught;
    std::string caughtNested;
    const std::function<void(const char*)> event = Bind(&form, &EventForm::Throw);
    const std::function<void()> nested = Bind(&form, [&] {
        // A handler reached from inside the worker's event is an ordinary event again.
        ExpectMessageBox("nested", "orbitClip3", MB_OK | MB_ICONERROR, IDOK);
        event("nested");
        throw Exception("outer");
    });
    auto thread = MakeThread<FunctionThread>(false, [&](FunctionThread& self) {
        try {
            self.Synchronize([&] { event("to the worker"); });
        } catch (const Exception& e) {
            caught = e.Message;
        }
        try {
            // Calling nested shows the box for "nested" within event, which returns normally; only
            // then is "outer" thrown, and that one leaves Synchronize in the worker.
            self.Synchronize([&] { nested(); });
        } catch (const Exception& e) {
            caughtNested = e.Message;
        }
    });
    thread->WaitFor();
    EXPECT_EQ(caught, "to the worker");
    EXPECT_EQ(caughtNested, "outer");
}

TEST_F(BindTest, AFormDeletedWithEventsOnTheirWayGetsNoneOfThem) {
    auto form = MakeForm<EventForm>();
    // The destructor calls OnControl, so the form's own teardown is one of the three routes that
    // must not reach a handler.
    form->OnControl = Bind(form.get(), &EventForm::Handler);
    std::function<void(QObject*)> workerEvent = Bind(form.get(), &EventForm::Handler);
    form->OnMessage = [](TMessage&) { ++handled; };

    std::atomic<bool> queued{false};
    TCustomForm* target = form.get();
    auto thread = MakeThread<FunctionThread>(false, [&](FunctionThread& self) {
        self.Queue([workerEvent] { workerEvent(nullptr); });
        PostFormMessage(target, 0x8001, 0, 0);
        // Set last, so that the main thread deletes the form only when both the queued call and
        // the posted message are waiting.
        queued = true;
    });
    // Not WaitFor, which would run the queued calls while the form still lives.
    while (!queued) std::this_thread::yield();
    form.reset();
    thread->WaitFor();
    platform::CheckSynchronize();
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 0);
}

}  // namespace
