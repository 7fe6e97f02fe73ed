#pragma once

#include <map>

#include "app/foundation/CPPThread.h"
#include "app/foundation/ConfigManager.h"
#include "app/foundation/Http.h"
#include "app/sites/LoginRequests.h"

// Logs in to niconico and mixi in the background with the accounts of the settings, so that the
// later requests of every client carry the sites' cookies. It looks at no answer and reports
// nothing: a failed request or a refused account goes unnoticed, and an account without a user
// name or password sends nothing.
//
// Mode 0: every site whose account has its auto-login flag set (niconico first, then mixi);
// 1: niconico only; 2: mixi only, whatever the flags. Created suspended: the owner sets
// FreeOnTerminate as it needs and starts it; an owner that waits uses WaitFor. Cancel ends the
// request at hand and sends no more, so that the end of the program never waits for a site that
// does not answer.
class TAutoLoginThread : public TCPPThread {
public:
    TAutoLoginThread() : TAutoLoginThread(0) {}
    explicit TAutoLoginThread(int mode) : TCPPThread(true), Mode(mode) {}

    int Mode;
    // The thread's own copy of the settings' accounts, by "Nicovideo" and "Mixi".
    std::map<AnsiString, TAppConfig::TAccount> Accounts;

    // Callable from any thread.
    void Cancel() override;

protected:
    void Run() override;

private:
    // On the main thread, where the settings live.
    void CopyAccounts();
    void LoginNicovideo();
    void LoginMixi();
    // Posts the site's log-in request with the account, when it has both texts.
    void Login(const TAppConfig::TAccount& account,
               TLoginRequest (*request)(const AnsiString& mail, const AnsiString& password));

    // Every request goes through it, so that Cancel reaches the one at hand.
    THttp Http;
};
