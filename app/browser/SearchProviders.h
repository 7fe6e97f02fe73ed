#pragma once

#include <array>
#include <string>

// The browser tab's search providers, in the order of its menu; the index is the menu item's Tag
// and the stored choice ("Browser" "SearchProvider").
struct TSearchProvider {
    // The menu item's name, its caption and the id of its site icon in the icon cache.
    const char* Item;
    const char* Caption;
    const wchar_t* IconId;
    // The search address; "<SearchText>" stands for the encoded search text.
    std::string Template;
    // Where the site icon comes from; a path of "/" means the host's "/favicon.ico".
    std::string IconSource;
};

inline constexpr int kSearchProviderCount = 7;

const std::array<TSearchProvider, kSearchProviderCount>& SearchProviders();

// `provider` clamped into the table: below it the first, above it the last.
int ClampSearchProvider(int provider);

// The provider's search address for `text`: the text as UTF-8, form-encoded (a space becomes
// "+"), in place of every "<SearchText>". An empty text gives an empty search term.
std::string MakeSearchUrl(int provider, const std::wstring& text);
