/*
 * Checks how messages posted with PostFormMessage travel to a form. A post from the main thread or
 * a worker only queues the message; the main thread delivers it to OnMessage later, in
 * CheckSynchronize or while it waits for a worker. What is still queued for a form that has begun
 * to be destroyed is dropped, even if another form has since taken its address.
 */
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <utility>
#include <vector>

#include "platform/thread/MainThread.h"
#include "tests/platform/gui/HookedForms.h"
#include "tests/support/FunctionThread.h"

namespace {

constexpr unsigned WM_SCHEDULES_CHANGED = 0x8001;

TEST(FormMessagesTest, PostedMessagesReachDispatchOneByOneInTheirOrderFromAnyThread) {
    HookedForm form;
    std::vector<std::pair<unsigned, std::uintptr_t>> received;
    form.OnMessage = [&](TMessage& message) { received.emplace_back(message.Msg, message.WParam); };

    PostFormMessage(&form, WM_SCHEDULES_CHANGED, 1, 0);
    PostFormMessage(&form, WM_SCHEDULES_CHANGED, 1, 0);  // the same message twice: never merged
    EXPECT_TRUE(received.empty()) << "a post dispatches nothing at once";
    auto worker = MakeThread<FunctionThread>(false, [&](FunctionThread&) {
        PostFormMessage(&form, WM_SCHEDULES_CHANGED, 2, 0);
        PostFormMessage(&form, 0x9001, 3, 0);
    });
    // It may run those posted so far while it waits.
    worker->WaitFor();
    platform::CheckSynchronize();
    EXPECT_EQ(received,
              (std::vector<std::pair<unsigned, std::uintptr_t>>{
                  {WM_SCHEDULES_CHANGED, 1}, {WM_SCHEDULES_CHANGED, 1}, {WM_SCHEDULES_CHANGED, 2}, {0x9001, 3}}));
}

TEST(FormMessagesTest, AMessageForAFormThatIsGoneIsDropped) {
    int received = 0;
    auto form = MakeForm<HookedForm>();
    form->OnMessage = [&](TMessage&) { ++received; };
    PostFormMessage(form.get(), WM_SCHEDULES_CHANGED, 0, 0);
    // One message is already queued at this point and another is posted afterwards; neither may
    // arrive.
    form->BeginDestroy();
    platform::CheckSynchronize();
    PostFormMessage(form.get(), WM_SCHEDULES_CHANGED, 0, 0);
    form.reset();
    platform::CheckSynchronize();
    EXPECT_EQ(received, 0);
}

TEST(FormMessagesTest, AFormMadeWhereAFreedOneLivedGetsNoneOfTheFreedOnesMessagesOrEvents) {
    // Storage of the test's own makes certain that the second form gets the first one's address,
    // which the heap would not promise.
    alignas(HookedForm) unsigned char place[sizeof(HookedForm)];
    auto* freed = new (place) HookedForm(nullptr, "Freed");
    // A worker's event bound to the freed form reaches whatever form lives at its address.
    std::function<void()> lateEvent = Bind(freed, [freed] {
        TMessage event{0x8002};
        freed->Dispatch(event);
    });
    PostFormMessage(freed, WM_SCHEDULES_CHANGED, 1, 0);
    freed->BeginDestroy();
    // Made by placement new, so the destructor is called by hand and nothing is freed.
    freed->~HookedForm();

    auto* successor = new (place) HookedForm(nullptr, "Successor");
    ASSERT_EQ(static_cast<void*>(successor), static_cast<void*>(freed));
    std::vector<unsigned> received;
    successor->OnMessage = [&](TMessage& message) { received.push_back(message.Msg); };
    auto worker = MakeThread<FunctionThread>(false, [&](FunctionThread& self) {
        // Queued only after the successor exists. If it were let through, 0x8002 would be
        // received, just as the old post would show as 0x8001.
        self.Queue(lateEvent);
        PostFormMessage(successor, 0x9001, 2, 0);
    });
    worker->WaitFor();
    platform::CheckSynchronize();
    EXPECT_EQ(received, std::vector<unsigned>{0x9001}) << "only what was meant for the new form";
    successor->BeginDestroy();
    successor->~HookedForm();
}

}  // namespace
