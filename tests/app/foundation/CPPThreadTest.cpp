/*
 * Tests how a TCPPThread reports an exception that leaves Run, and how TCriticalSectionLock holds
 * and releases a section. ThrowingThread runs the body a test passes in, while a
 * RecordingMessageBoxHost collects the message boxes. FreeForOthers probes a section from a second
 * thread, because the holding thread could simply enter it again.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/foundation/CPPThread.h"
#include "app/foundation/MyCriticalSection.h"
#include "platform/thread/MainThread.h"
#include "platform/vcl/Application.h"
#include "tests/support/RecordingMessageBoxHost.h"

namespace {

class ESiteDownloaderLike : public Exception {
public:
    using Exception::Exception;
};

class ThrowingThread : public TCPPThread {
public:
    // The thread is created suspended, so a test can set OnTerminate before Start lets the body
    // run.
    explicit ThrowingThread(std::function<void()> body) : TCPPThread(true), body_(std::move(body)) {}

protected:
    void Run() override { body_(); }

private:
    std::function<void()> body_;
};

TEST(CPPThreadTest, AnEscapingExceptionIsShownOnceOnTheMainThreadBeforeTheEndEvent) {
    RecordingMessageBoxHost host;
    Application->Title = "orbitClip3";
    std::vector<std::string> events;
    auto thread = MakeThread<ThrowingThread>([] { throw ESiteDownloaderLike("x"); });
    // Noting the box count inside the handler proves the order: 1 means the box came before the
    // end event.
    thread->OnTerminate = [&](TThread*) { events.push_back("end event after " + std::to_string(host.Boxes().size())); };
    thread->Start();
    thread->WaitFor();

    const auto boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "x");
    EXPECT_EQ(boxes[0].caption, "orbitClip3");
    EXPECT_EQ(boxes[0].style, platform::MB_OK | platform::MB_ICONERROR);
    EXPECT_EQ(boxes[0].thread, std::this_thread::get_id());
    EXPECT_EQ(events, std::vector<std::string>{"end event after 1"});
}

TEST(CPPThreadTest, OtherExceptionsShowNothingAndEndNothing) {
    RecordingMessageBoxHost host;
    bool endEvent = false;
    // std::bad_alloc is not derived from the VCL Exception class, so it brings no box, yet the end
    // event still comes.
    auto thread = MakeThread<ThrowingThread>([] { throw std::bad_alloc(); });
    thread->OnTerminate = [&](TThread*) { endEvent = true; };
    thread->Start();
    thread->WaitFor();
    EXPECT_TRUE(host.Boxes().empty());
    EXPECT_TRUE(endEvent);
}

// True when another thread could take the section now.
bool FreeForOthers(TMyCriticalSection& section) {
    bool free = false;
    // The probe gives back what it took, and the join ends it before the result is read.
    std::thread([&] {
        free = section.Section.TryEnter();
        if (free) section.Section.Leave();
    }).join();
    return free;
}

TEST(CPPThreadTest, ALockUnlockedEarlyLeavesItsSectionOnce) {
    TMyCriticalSection section;
    // This extra hold makes a surplus leave visible: if the second Unlock or the destructor left
    // the section again, FreeForOthers would already find it free.
    section.Section.Enter();  // held once by this thread before the lock
    {
        TCriticalSectionLock lock(&section);
        EXPECT_TRUE(lock.Locked);
        lock.Unlock();
        EXPECT_FALSE(lock.Locked);
        lock.Unlock();
    }
    EXPECT_FALSE(FreeForOthers(section)) << "the outer hold must remain";
    section.Section.Leave();
    EXPECT_TRUE(FreeForOthers(section));
}

TEST(CPPThreadTest, AThreadReentersASectionItHolds) {
    TMyCriticalSection section;
    TCriticalSectionLock outer(&section);
    {
        TCriticalSectionLock inner(&section);
        EXPECT_TRUE(inner.Locked);
    }
    EXPECT_FALSE(FreeForOthers(section));
    outer.Unlock();
    EXPECT_TRUE(FreeForOthers(section));
}

}  // namespace
