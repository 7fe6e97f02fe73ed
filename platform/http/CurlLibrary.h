#pragma once

#include <curl/curl.h>

#include <string>

namespace platform {

// The functions of libcurl that the transfers, the cookie rules and the date reader call. libcurl is loaded when a
// program first needs it, not with the program: below it hang the TLS, Kerberos, LDAP and SSH
// libraries, some 35 in all, whose loading and initialisers cost more than a short run of the
// recorder does (told bad arguments, say), and which a program that never makes a request never
// needs.
struct CurlLibrary {
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_free) free;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_getdate) getdate;
};

// libcurl, loaded and globally initialised at the first call (from any thread); nullptr when it
// cannot be loaded, and CurlLoadError says why. A failed load is tried again at the next call.
const CurlLibrary* Curl();
std::string CurlLoadError();

}  // namespace platform
