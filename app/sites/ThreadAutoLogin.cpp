#include "app/sites/ThreadAutoLogin.h"

void TAutoLoginThread::Run() {
    Synchronize([this] { CopyAccounts(); });
    if ((Mode == 0 && Accounts["Nicovideo"].AutoLogin) || Mode == 1) LoginNicovideo();
    if ((Mode == 0 && Accounts["Mixi"].AutoLogin) || Mode == 2) LoginMixi();
}

void TAutoLoginThread::Cancel() {
    Terminate();
    // Stop, not Cancel: it also holds when the next request has not opened yet.
    Http.Stop();
}

void TAutoLoginThread::CopyAccounts() { Accounts = GetConfigManager()->Config.Accounts; }

void TAutoLoginThread::LoginNicovideo() { Login(Accounts["Nicovideo"], NicoLoginRequest); }

void TAutoLoginThread::LoginMixi() { Login(Accounts["Mixi"], MixiLoginRequest); }

void TAutoLoginThread::Login(const TAppConfig::TAccount& account,
                             TLoginRequest (*request)(const AnsiString& mail, const AnsiString& password)) {
    if (account.UserName.empty() || account.Password.empty()) return;
    const TLoginRequest login = request(account.UserName, account.Password);
    try {
        Http.Post(login.Url, login.Body);
    } catch (const EHttpError&) {
        // The next request of the site then simply finds no log-in.
    }
}
