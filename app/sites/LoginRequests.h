#pragma once

#include "platform/text/AnsiString.h"

// The form posts that log in to niconico and mixi, for every user of those log-ins: the secure
// address and the body. The sites take the account's texts as they are, so the mail address and
// the password go into the body unchanged, without percent-encoding ("&" or "+" in a password
// reach the site as written).
struct TLoginRequest {
    AnsiString Url;
    AnsiString Body;
};

TLoginRequest NicoLoginRequest(const AnsiString& mail, const AnsiString& password);
TLoginRequest MixiLoginRequest(const AnsiString& mail, const AnsiString& password);
