#include "platform/gui/FormMessages.h"

#include "platform/gui/Form.h"
#include "platform/thread/MainThread.h"

// Messages go through the main thread's queue, so they keep their order with the calls workers
// queue or synchronise.
void PostFormMessage(TCustomForm* form, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
    const TMessage message{msg, wParam, lParam, 0};
    platform::QueueOnMainThread(TBoundHandler(TCustomForm::AliveTokenOf(form), [form, message] {
        TMessage delivered = message;
        form->Dispatch(delivered);
    }));
}
