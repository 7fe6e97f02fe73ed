#pragma once

#include <cstdint>

class TCustomForm;

// A window message of the program's own, as PostMessage carried it to a form.
struct TMessage {
    unsigned Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

// Hands the message to the form's Dispatch on the main thread, after the calls queued before it,
// in order and never merged with another. Callable on any thread: the form is not touched here.
// The message goes through the form's alive token (Bind.h) taken now, so a form that is gone or
// being destroyed by then does not get it, nor does another form made at its address since.
void PostFormMessage(TCustomForm* form, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);
