/*
 * Runs one piece of work on its own copy of a conversation, with a cancel flag both share, then
 * hands out the answer and the conversation's final state.
 */
#include "app/browser/DevToolsWaitThread.h"

#include <utility>

TDevToolsWaitThread::TDevToolsWaitThread(const TDevToolsConversation& conversation, Work work)
    : TThread(true), conversation_(conversation), work_(std::move(work)) {
    FreeOnTerminate = true;
    conversation_.SetCancel(&cancel_);
}

void TDevToolsWaitThread::Abandon() {
    // Under the thread's lock, so it cannot free itself in between.
    Detach([this] { Cancel(); });
}

void TDevToolsWaitThread::Cancel() {
    cancel_ = true;
    Terminate();
}

TDevToolsConversation TDevToolsWaitThread::Conversation() const {
    TDevToolsConversation conversation = conversation_;
    // The flag dies with this thread object, so the copy must not keep pointing at it.
    conversation.SetCancel(nullptr);
    return conversation;
}

void TDevToolsWaitThread::Execute() { answer_ = work_(conversation_); }
