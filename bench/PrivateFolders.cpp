/*
 * Makes one uniquely named folder, points the per-user environment variables at subfolders of it,
 * and deletes the whole tree on destruction.
 */
#include "bench/PrivateFolders.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

PrivateFolders::PrivateFolders() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orbitclip-bench.XXXXXX";
    // mkdtemp fills in the X's in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder in " + pattern);
    root_ = pattern;
    for (const auto& [variable, name] : {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_DATA_HOME", "data"},
                                         std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_RUNTIME_DIR", "run"},
                                         std::pair{"TMPDIR", "tmp"}, std::pair{"HOME", "home"}}) {
        const std::string folder = root_ + "/" + name;
        fs::create_directory(folder);
        // Mode 0700 whatever the umask, which the XDG specification demands of the runtime folder.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        setenv(variable, folder.c_str(), 1);
    }
}

PrivateFolders::~PrivateFolders() {
    // The error_code overload reports a failed removal instead of throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}
