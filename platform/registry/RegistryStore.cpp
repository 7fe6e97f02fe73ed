#include "platform/registry/RegistryStore.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <system_error>

#include "platform/debug/DebugTrace.h"
#include "platform/fs/FileContent.h"
#include "platform/fs/FileReplace.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/NumberedName.h"
#include "platform/registry/RegistryText.h"
#include "platform/text/Format.h"
#include "platform/vcl/Exception.h"

namespace platform::registry {
namespace {

std::string StoreFolder() { return ConfigHomeFolder() + "/HERON Devices/orbitClip3"; }

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
    throw ERegistryException(
        Format("Cannot %hs the settings file %hs: %hs", what, path, std::generic_category().message(error)));
}

// Creates the missing folders of `folder`, each private to the user.
void CreateFolders(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) Fail("create the folder of", StoreFile(), errno);
        if (slash == std::string::npos) return;
    }
}

ParsedRegistry ReadStore(const std::string& path) {
    const auto text = ReadFileContent(path);
    if (!text) {
        if (errno == ENOENT) return {};
        Fail("read", path, errno);
    }
    return ParseRegistryText(*text);
}

// Keeps a copy of a damaged file, unreadable lines and all, before it is replaced: under a name
// of its own each time ("registry.txt.damaged", then "registry.txt(1).damaged", ...), so that no
// earlier copy is overwritten.
void KeepDamagedFile(const std::string& path, int line) {
    const std::string folder = StoreFolder() + "/";
    const std::string base = path.substr(folder.size());
    int error = 0;
    const auto takeName = [&](const std::string& name) {
        if (link(path.c_str(), name.c_str()) == 0) return true;
        error = errno;
        return false;
    };
    std::string kept = folder + base + ".damaged";
    if (!takeName(kept)) {
        if (error != EEXIST) Fail("keep a copy of the damaged", path, error);
        // Taken names answer "taken"; the first free one is linked as it is tried.
        kept = FirstFreeNumberedName(folder, base, std::string(".damaged"), [&](const std::string& name) {
            if (takeName(name)) return false;
            if (error != EEXIST) Fail("keep a copy of the damaged", path, error);
            return true;
        });
    }
    DebugTrace(Format("settings file %hs: line %d unreadable; the file is kept as %hs", path, line, kept));
}

}  // namespace

std::string StoreFile() { return StoreFolder() + "/registry.txt"; }

Key LoadStore() { return ReadStore(StoreFile()).root; }

void UpdateStore(const std::function<bool(Key&)>& change) {
    const std::string path = StoreFile();
    CreateFolders(StoreFolder());
    const ExclusiveFileLock lock(path + ".lock");
    if (lock.Error() == ETIMEDOUT) {
        throw ERegistryException(
            Format("The settings file %hs stayed locked by another program for %d s; nothing was changed", path,
                   static_cast<int>(FileLockWait().count() / 1000)));
    }
    if (!lock.Held()) Fail("lock", path, lock.Error());
    ParsedRegistry store = ReadStore(path);
    if (!change(store.root)) return;
    if (store.firstDamagedLine) KeepDamagedFile(path, *store.firstDamagedLine);
    if (const int error = ReplaceFileContent(path, FormatRegistryText(store.root))) Fail("write", path, error);
}

}  // namespace platform::registry
