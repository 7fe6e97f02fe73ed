#include "app/sites/SiteDownloader.h"

#include <boost/regex.hpp>

#include "app/sites/EucJpToShiftJis.h"
#include "platform/text/Encoding.h"
#include "platform/text/NulTerminated.h"
#include "platform/vcl/SysUtils.h"

namespace {

// The page's own declaration only in the form the sites write it: a lower-case meta tag whose
// attributes hold nothing but letters, "-", "=", '"', "/", ";" and blanks before the name.
const boost::regex& CharsetDeclaration() {
    static const boost::regex pattern(
        "<meta[A-Za-z\\-=\"/;[:space:]]+charset[[:space:]]*=[[:space:]]*([[:alnum:]_\\-]+)");
    return pattern;
}

}  // namespace

void TSiteDownloader::LoadPage() {
    if (Url.empty()) throw ESiteDownloader("URLが指定されていません。");
    Http.SetReferer(AnsiString(Url));
    Http.Get(AnsiString(Url));
    Page = Http.GetResponseText();

    boost::smatch match;
    if (!boost::regex_search(Page, match, CharsetDeclaration())) return;
    const std::string charset = match[1].str();
    // Every conversion reads its input up to the first zero byte.
    if (SameText(charset, "Shift_JIS")) {
        Page = platform::Cp932ToUtf8(platform::UpToFirstNul(Page));
    } else if (SameText(charset, "UTF-8")) {
        // Already what the sites parse.
    } else if (SameText(charset, "EUC-JP")) {
        Page = platform::Cp932ToUtf8(platform::UpToFirstNul(EucJpToShiftJis(platform::UpToFirstNul(Page))));
    } else if (SameText(charset, "ISO-2022-JP")) {
        throw ESiteDownloader("未対応文字コードです。(ISO-2022-JP)");
    }
}

void TSiteDownloader::CheckHttpStatus() {
    const int status = Http.GetStatusCode();
    if (status != 0 && status != 200) throw ESiteDownloader(AnsiString(THttp::GetStatusText(status)));
}

bool TSiteDownloader::TransferMedia(const AnsiString& url, TStream* stream) {
    Http.OnProgress = OnProgress;
    const bool completed = Http.GetToStream(url, stream);
    Http.OnProgress = nullptr;
    CheckHttpStatus();
    return completed;
}

void TSiteDownloader::GetAccount(AnsiString& userName, AnsiString& password) const {
    userName = UserName;
    password = Password;
}

void TSiteDownloader::SetAccount(AnsiString userName, AnsiString password) {
    UserName = std::move(userName);
    Password = std::move(password);
}
