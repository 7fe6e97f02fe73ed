#include "platform/gui/FormMessages.h"

#include "platform/gui/Form.h"
#include "platform/thread/MainThread.h"

namespace {

// Messages go through the main thread's queue, so they keep their order with the calls workers
// queue or synchronise.
void Deliver(TCustomForm* form, TMessage message) {
    if (!TCustomForm::IsAlive(form)) return;
    Bind(form, [form, &message] { form->Dispatch(message); })();
}

}  // namespace

void PostFormMessage(TCustomForm* form, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
    const TMessage message{msg, wParam, lParam, 0};
    platform::QueueOnMainThread([form, message] { Deliver(form, message); });
}
