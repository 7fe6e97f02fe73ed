#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/AnsiString.h"

// A URL split into its parts once, at construction. Every part is kept as written: no decoding,
// no case folding.
struct CrackedUrlParts {
    std::string_view Scheme, HostName, UserName, Password, UrlPath, ExtraInfo;
    std::uint16_t Port = 0;
};

// Splits `url` by the rules of the system's URL cracker; false when it is no URL.
bool CrackUrl(std::string_view url, CrackedUrlParts& parts);

template <class S>
struct TUrlCrackerTrait;

template <>
struct TUrlCrackerTrait<std::string> {
    static std::string_view View(const std::string& s) { return s; }
    static std::string Make(std::string_view text) { return std::string(text); }
};

template <>
struct TUrlCrackerTrait<AnsiString> {
    static std::string_view View(const AnsiString& s) { return s; }
    static AnsiString Make(std::string_view text) { return AnsiString(text); }
};

template <class S, class Trait = TUrlCrackerTrait<S>>
class TUrlCracker {
public:
    explicit TUrlCracker(const S& url) {
        CrackedUrlParts parts;
        if (!CrackUrl(Trait::View(url), parts)) return;
        IsValid = true;
        Scheme = Trait::Make(parts.Scheme);
        HostName = Trait::Make(parts.HostName);
        UserName = Trait::Make(parts.UserName);
        Password = Trait::Make(parts.Password);
        UrlPath = Trait::Make(parts.UrlPath);
        ExtraInfo = Trait::Make(parts.ExtraInfo);
        Port = parts.Port;
    }

    S Scheme;
    S HostName;
    S UserName;
    S Password;
    S UrlPath;     // from the first "/", without query and fragment
    S ExtraInfo;   // the query with its "?" and the fragment with its "#"
    int Port = 0;  // as written, else the scheme's default; 0 when the split failed
    bool IsValid = false;
};
