#pragma once

#include <atomic>
#include <functional>

#include "app/browser/DevToolsConversation.h"
#include "platform/text/AnsiString.h"
#include "platform/thread/Thread.h"

// One wait for the outside browser off the main thread: a link attempt or a poll, run on a copy of
// the owner's conversation, since a browser may take its time or never answer. The owner, on the
// main thread, creates it with NewThread (suspended; it frees itself when it ends), sets
// OnTerminate and starts it; OnTerminate reads Conversation() and Answer() and forgets the
// pointer. It abandons a wait (a new choice, the window's end) with Abandon, after which nothing
// of it reaches the owner and its request or wait ends.
class TDevToolsWaitThread : public TThread {
public:
    // What the wait does with the conversation; its answer is what a poll read.
    using Work = std::function<AnsiString(TDevToolsConversation& conversation)>;

    TDevToolsWaitThread(const TDevToolsConversation& conversation, Work work);

    // Clears OnTerminate and ends the running request or wait. Main thread only, while the owner
    // still holds the pointer.
    void Abandon();
    // Ends the running request or wait; callable from any thread (the program's end uses it).
    void Cancel() override;

    // The conversation as the work left it, open or not. In OnTerminate.
    TDevToolsConversation Conversation() const;
    const AnsiString& Answer() const { return answer_; }

protected:
    void Execute() override;

private:
    std::atomic<bool> cancel_{false};
    TDevToolsConversation conversation_;
    Work work_;
    AnsiString answer_;
};
