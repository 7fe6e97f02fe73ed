#pragma once

// Empties the user's cookie store for a test: the store's file is removed on construction and on
// destruction, so every test starts without the cookies of the one before.
class FreshCookieStore {
public:
    FreshCookieStore();
    ~FreshCookieStore();
    FreshCookieStore(const FreshCookieStore&) = delete;
    FreshCookieStore& operator=(const FreshCookieStore&) = delete;
};
