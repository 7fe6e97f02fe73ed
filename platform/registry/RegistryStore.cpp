#include "platform/registry/RegistryStore.h"

#include <fcntl.h>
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

// The file opened for reading; -1 when there is none.
int OpenStore(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) Fail("read", path, errno);
    return fd;
}

ParsedRegistry ReadStore(const std::string& path, int fd) {
    if (fd < 0) return {};
    const auto text = ReadFileContent(fd);
    if (!text) Fail("read", path, errno);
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

bool RegistryStore::FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

RegistryStore::~RegistryStore() { Forget(); }

void RegistryStore::Forget() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    identity_ = {};
    tree_.reset();
    path_.clear();
}

void RegistryStore::Remember(const std::string& path, int fd, std::shared_ptr<const Key> tree) {
    FileIdentity identity;
    if (fd >= 0) {
        struct stat status {};
        if (fstat(fd, &status) != 0) {
            close(fd);
            Forget();
            return;
        }
        identity = {status.st_dev, status.st_ino, status.st_size, status.st_mtim};
    }
    Forget();
    path_ = path;
    fd_ = fd;
    identity_ = identity;
    tree_ = std::move(tree);
}

std::shared_ptr<const Key> RegistryStore::Load() {
    const std::string path = StoreFile();
    const std::lock_guard lock(mutex_);
    if (tree_ && path == path_) {
        struct stat status {};
        if (stat(path.c_str(), &status) == 0) {
            if (fd_ >= 0 && identity_ == FileIdentity{status.st_dev, status.st_ino, status.st_size, status.st_mtim}) {
                return tree_;
            }
        } else if (errno == ENOENT && fd_ < 0) {
            return tree_;
        }
    }
    const int fd = OpenStore(path);
    ParsedRegistry parsed;
    try {
        parsed = ReadStore(path, fd);
    } catch (const ERegistryException&) {
        close(fd);
        throw;
    }
    if (fd >= 0) ++parses_;
    auto tree = std::make_shared<const Key>(std::move(parsed.root));
    Remember(path, fd, tree);
    return tree;
}

void RegistryStore::Update(const std::function<bool(Key&)>& change) {
    const std::string path = StoreFile();
    CreateFolders(StoreFolder());
    const ExclusiveFileLock lock(path + ".lock");
    if (lock.Error() == ETIMEDOUT) {
        throw ERegistryException(
            Format("The settings file %hs stayed locked by another program for %d s; nothing was changed", path,
                   static_cast<int>(FileLockWait().count() / 1000)));
    }
    if (!lock.Held()) Fail("lock", path, lock.Error());
    ParsedRegistry store;
    {
        const int fd = OpenStore(path);
        try {
            store = ReadStore(path, fd);
            if (fd >= 0) ++parses_;
        } catch (const ERegistryException&) {
            close(fd);
            throw;
        }
        if (fd >= 0) close(fd);
    }
    if (!change(store.root)) return;
    if (store.firstDamagedLine) KeepDamagedFile(path, *store.firstDamagedLine);
    if (const int error = ReplaceFileContent(path, FormatRegistryText(store.root))) Fail("write", path, error);
    // The written tree is what the next read would parse; the lock keeps other writers out until
    // the new file is open.
    const std::lock_guard remember(mutex_);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Forget();
        return;
    }
    Remember(path, fd, std::make_shared<const Key>(std::move(store.root)));
}

int RegistryStore::Parses() const { return parses_; }

RegistryStore& ProcessStore() {
    static RegistryStore store;
    return store;
}

}  // namespace platform::registry
