#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/gui/EventExceptions.h"
#include "platform/thread/MainThread.h"

// The one way a form's handler is hooked to a control event, a signal, a timer or a worker's
// event: `Bind(this, &TMyForm::btnOkClick)`. The bound call
// - is dropped (answering a default value) once its form began to be destroyed;
// - hands an escaping exception to platform::HandleEventException (an Exception is shown, anything
//   else traced), except in a call that a worker waits for (Synchronize): there it goes back to
//   the worker, which the platform's queue carries it to.
// Main thread only.
template <class Call>
class TBoundHandler {
public:
    TBoundHandler(std::weak_ptr<void> alive, Call call) : alive_(std::move(alive)), call_(std::move(call)) {}

    template <class... Args>
    auto operator()(Args&&... args) const -> std::invoke_result_t<const Call&, Args&&...> {
        using Result = std::invoke_result_t<const Call&, Args&&...>;
        if (alive_.expired()) return Result();
        const bool waited = platform::InWaitedCall();
        platform::WaitedCallScope handler(false);  // what the handler itself calls is not waited for
        try {
            return std::invoke(call_, std::forward<Args>(args)...);
        } catch (...) {
            if (waited) throw;
            platform::HandleEventException(std::current_exception());
            return Result();
        }
    }

private:
    std::weak_ptr<void> alive_;
    Call call_;
};

// `form` is any form (TCustomForm, platform/gui/Form.h) or other owner with an AliveToken().
template <class Owner, class Class, class Method>
auto Bind(Owner* form, Method Class::*method) {
    static_assert(std::is_base_of_v<Class, Owner>, "the handler must be a member of the form");
    auto call = [form, method](auto&&... args) -> decltype(std::invoke(method, static_cast<Class*>(form),
                                                                       std::forward<decltype(args)>(args)...)) {
        return std::invoke(method, static_cast<Class*>(form), std::forward<decltype(args)>(args)...);
    };
    return TBoundHandler<decltype(call)>(form->AliveToken(), std::move(call));
}

// The same for a callable of the form's own, such as a lambda.
template <class Owner, class Call, std::enable_if_t<!std::is_member_pointer_v<std::decay_t<Call>>, int> = 0>
auto Bind(Owner* form, Call&& call) {
    return TBoundHandler<std::decay_t<Call>>(form->AliveToken(), std::forward<Call>(call));
}
