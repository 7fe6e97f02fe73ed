/*
 * Deletes the cookie file around a test; only the constructor lets a failed removal throw.
 */
#include "tests/support/FreshCookieStore.h"

#include <filesystem>

#include "platform/http/CookieStore.h"

FreshCookieStore::FreshCookieStore() { std::filesystem::remove(platform::CookieStorePath()); }

FreshCookieStore::~FreshCookieStore() {
    std::error_code ignored;
    std::filesystem::remove(platform::CookieStorePath(), ignored);
}
