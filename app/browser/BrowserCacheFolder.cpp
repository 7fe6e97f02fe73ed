/*
 * Builds each path by appending to the one before it, so an empty cache home yields empty strings,
 * never a path that starts at the filesystem root.
 */
#include "app/browser/BrowserCacheFolder.h"

#include "platform/fs/KnownFolders.h"

std::string BrowserCacheRoot() {
    const std::string cache = platform::CacheHomeFolder();
    return cache.empty() ? std::string() : cache + "/HERON Devices/orbitClip3/Browser/";
}

std::string BrowserCacheFolder() {
    const std::string root = BrowserCacheRoot();
    return root.empty() ? std::string() : root + "Cache/Cache_Data/";
}
