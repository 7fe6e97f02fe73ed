#pragma once

#include <string>

// A home, settings, data, cache, runtime and temporary folders of a benchmark's own (HOME,
// XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR, TMPDIR), for it and every
// program it starts, so that it never reads or changes the user's settings or files and never
// meets a running orbitClip3's mutexes. Set in the constructor, before any of those is read;
// removed, with everything in them, with the object.
class PrivateFolders {
public:
    PrivateFolders();
    ~PrivateFolders();
    PrivateFolders(const PrivateFolders&) = delete;
    PrivateFolders& operator=(const PrivateFolders&) = delete;

    // The folder that holds them; a benchmark may put its own files there too.
    const std::string& Root() const { return root_; }

private:
    std::string root_;
};
