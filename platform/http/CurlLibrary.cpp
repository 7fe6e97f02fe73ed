/*
 * Opens libcurl on first use, fills one table of function pointers from it and runs curl's global
 * initialisation, all under one mutex. Curl() hands out the table only after every step succeeded;
 * after a null return, CurlLoadError gives the text that the failed attempt left.
 */
#include "platform/http/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace platform {
namespace {

// The soname of the library's ABI, the one the package depends on.
constexpr const char* kCurlSoname = "libcurl.so.4";

// Guards the load and its state. Callers use the table after the lock is gone, which holds because
// nothing writes to it once loaded is true.
std::mutex loadMutex;
CurlLibrary library;
bool loaded = false;
std::string loadError;

template <class Function>
bool Resolve(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function) loadError = std::string(kCurlSoname) + " has no " + name;
    return function != nullptr;
}

// The handle stays open for the rest of the run: curl's global state lives in it.
bool Load() {
    void* handle = dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        loadError = std::string("cannot load ") + kCurlSoname + (reason ? std::string(": ") + reason : "");
        return false;
    }
    decltype(&::curl_global_init) globalInit = nullptr;
    // The chain stops at the first missing function, so loadError names that one. The table may
    // then be half filled, but loaded stays false and nobody gets it.
    const bool all =
        Resolve(handle, "curl_global_init", globalInit) && Resolve(handle, "curl_easy_init", library.easy_init) &&
        Resolve(handle, "curl_easy_setopt", library.easy_setopt) &&
        Resolve(handle, "curl_easy_perform", library.easy_perform) &&
        Resolve(handle, "curl_easy_getinfo", library.easy_getinfo) &&
        Resolve(handle, "curl_easy_cleanup", library.easy_cleanup) &&
        Resolve(handle, "curl_easy_strerror", library.easy_strerror) &&
        Resolve(handle, "curl_slist_append", library.slist_append) &&
        Resolve(handle, "curl_slist_free_all", library.slist_free_all) && Resolve(handle, "curl_free", library.free) &&
        Resolve(handle, "curl_url", library.url) && Resolve(handle, "curl_url_cleanup", library.url_cleanup) &&
        Resolve(handle, "curl_url_get", library.url_get) && Resolve(handle, "curl_url_set", library.url_set) &&
        Resolve(handle, "curl_getdate", library.getdate);
    if (!all) {
        dlclose(handle);
        return false;
    }
    const CURLcode initialised = globalInit(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK) {
        // The text is copied before dlclose, because both easy_strerror and the string it returns
        // live in the library.
        loadError = std::string("curl_global_init failed: ") + library.easy_strerror(initialised);
        dlclose(handle);
        return false;
    }
    return true;
}

}  // namespace

const CurlLibrary* Curl() {
    std::lock_guard lock(loadMutex);
    if (!loaded) loaded = Load();
    return loaded ? &library : nullptr;
}

std::string CurlLoadError() {
    std::lock_guard lock(loadMutex);
    return loadError;
}

}  // namespace platform
