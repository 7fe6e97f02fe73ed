/*
 * Passes an account question and its reply between two threads through shared fields.
 */
#include "app/sites/AccountExchange.h"

bool TAccountExchange::Request(const AnsiString& accountKey, AnsiString& userName, AnsiString& password,
                               const std::function<void()>& synchronizedAnswer) {
    Key = accountKey;
    User = userName;
    Password = password;
    // Cleared first, so an unset event or an earlier reply's true counts as no account.
    Ok = false;
    synchronizedAnswer();
    if (!Ok) return false;
    userName = User;
    password = Password;
    return true;
}

void TAccountExchange::Answer(const TAccountNeededEvent& event) {
    if (event) event(Key, User, Password, Ok);
}
