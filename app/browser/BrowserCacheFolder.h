#pragma once

#include <string>

// Where the embedded browser keeps what it can fetch again, outside the settings folder: the
// profile's cache folder and, inside it, the engine's disk cache, which the browser-cache viewer
// reads. Both end in "/"; empty when no cache folder can be named.

// platform::CacheHomeFolder() + "/HERON Devices/orbitClip3/Browser/".
std::string BrowserCacheRoot();

// BrowserCacheRoot() + "Cache/Cache_Data/": the engine's disk cache, one file "<16 hex digits>_0"
// per entry (the layout of the engine's simple cache).
std::string BrowserCacheFolder();
