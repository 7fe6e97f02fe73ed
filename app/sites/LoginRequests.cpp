#include "app/sites/LoginRequests.h"

#include "app/foundation/Utility.h"
#include "common/SiteHosts.h"

TLoginRequest NicoLoginRequest(const AnsiString& mail, const AnsiString& password) {
    return {AnsiString(std::string("https://") + sitehosts::kNicoSecureHost + "/secure/login?site=niconico"),
            FormatString("next_url=&mail=%s&password=%s", mail, password)};
}

TLoginRequest MixiLoginRequest(const AnsiString& mail, const AnsiString& password) {
    return {AnsiString(std::string("https://") + sitehosts::kMixiHost + "/login.pl"),
            FormatString("next_url=/home.pl&email=%s&password=%s&sticky=1", mail, password)};
}
