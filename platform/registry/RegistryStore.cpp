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
#include "platform/fs/OfdLock.h"
#include "platform/registry/RegistryBatch.h"
#include "platform/registry/RegistrySeal.h"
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

// The content of the file open at `fd`; closes it and raises when it cannot be read.
std::string ReadOrClose(const std::string& path, int fd) {
    auto text = ReadFileContent(fd);
    if (text) return std::move(*text);
    const int error = errno;
    close(fd);
    Fail("read", path, error);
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

// Applies every change, also after one that changed something.
bool ApplyAll(const std::vector<RegistryStore::Change>& changes, Key& root) {
    bool changed = false;
    for (const auto& change : changes) changed |= change(root);
    return changed;
}

}  // namespace

std::string StoreFile() { return StoreFolder() + "/registry.txt"; }

bool RegistryStore::FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

RegistryStore::FileIdentity RegistryStore::IdentityOf(const struct stat& status) {
    return {status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

RegistryStore::~RegistryStore() { Forget(); }

void RegistryStore::Forget() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    identity_ = {};
    passedOver_ = {};
    damaged_ = false;
    tree_.reset();
    path_.clear();
}

void RegistryStore::Remember(const std::string& path, const View& view, std::shared_ptr<const Key> tree) {
    FileIdentity identity;
    if (view.fd >= 0) {
        struct stat status {};
        if (fstat(view.fd, &status) != 0) {
            close(view.fd);
            Forget();
            return;
        }
        identity = IdentityOf(status);
    }
    Forget();
    path_ = path;
    fd_ = view.fd;
    identity_ = identity;
    passedOver_ = view.passedOver;
    damaged_ = view.parsed.firstDamagedLine.has_value();
    tree_ = std::move(tree);
}

RegistryStore::View RegistryStore::Read(const std::string& path) {
    View view;
    const std::string pending = PendingFile(path);
    if (const int fd = OpenStore(pending); fd >= 0) {
        const std::string text = ReadOrClose(pending, fd);
        if (IsSealedRegistryText(text)) {
            view.fd = fd;
            view.pending = true;
            view.writerEnded = !OthersHoldOfdLock(fd, 0, 0);
            view.parsed = ParseRegistryText(text);
            return view;
        }
        // Cut short by a power cut before it was flushed: "registry.txt" holds the store as it
        // was before. The next write replaces the file.
        struct stat status {};
        if (fstat(fd, &status) == 0) view.passedOver = IdentityOf(status);
        close(fd);
        DebugTrace(Format("settings file %hs: not whole; %hs is read", pending, path));
    }
    view.fd = OpenStore(path);
    if (view.fd >= 0) view.parsed = ParseRegistryText(ReadOrClose(path, view.fd));
    return view;
}

bool RegistryStore::Unchanged(const std::string& path, const Kept& kept) {
    struct stat status {};
    if (stat(PendingFile(path).c_str(), &status) == 0) {
        const FileIdentity pending = IdentityOf(status);
        if (kept.exists && kept.identity == pending) return true;
        if (!(pending == kept.passedOver)) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    // The kept file may have been the pending file: renamed to `path`, it keeps its identity.
    if (stat(path.c_str(), &status) != 0) return errno == ENOENT && !kept.exists;
    return kept.exists && kept.identity == IdentityOf(status);
}

RegistryStore::Kept RegistryStore::Fresh() {
    const std::string path = StoreFile();
    const std::lock_guard lock(mutex_);
    Kept kept{tree_, fd_ >= 0, identity_, passedOver_, damaged_};
    if (tree_ && path == path_ && Unchanged(path, kept)) return kept;
    View view = Read(path);
    if (view.fd >= 0) ++parses_;
    if (view.writerEnded) FinishPending(path, view.fd);
    auto tree = std::make_shared<const Key>(std::move(view.parsed.root));
    Remember(path, view, tree);
    // A file that could not be kept has an identity of zeros, which no file matches.
    return {tree, view.fd >= 0, identity_, passedOver_, view.parsed.firstDamagedLine.has_value()};
}

void RegistryStore::FinishPending(const std::string& path, int fd) {
    // A descriptor of its own: the kept one stays with the kept tree.
    const int handed = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (handed < 0) return;
    DebugTrace(Format("settings file %hs: its writer ended before it was put in place; it is flushed and made %hs",
                      PendingFile(path), path));
    flusher_.Finish(path, handed);
}

std::shared_ptr<const Key> RegistryStore::Load() {
    std::shared_ptr<const Key> stored = Fresh().tree;
    RegistryBatch* batch = RegistryBatch::Open(*this);
    return batch ? batch->Over(std::move(stored)) : stored;
}

void RegistryStore::Update(const Change& change) {
    if (RegistryBatch* batch = RegistryBatch::Open(*this)) {
        batch->Add(change);
    } else {
        Write({change});
    }
}

void RegistryStore::Write(const std::vector<Change>& changes) {
    const std::string path = StoreFile();
    // Values the file already holds need no lock and no write: the file held them when it was
    // looked at, so a writer that replaces it later comes after this write.
    const Kept kept = Fresh();
    Key edited = CopyKey(*kept.tree);
    if (!ApplyAll(changes, edited)) return;

    CreateFolders(StoreFolder());
    const ExclusiveFileLock lock(path + ".lock");
    if (lock.Error() == ETIMEDOUT) {
        throw ERegistryException(
            Format("The settings file %hs stayed locked by another program for %d s; nothing was changed", path,
                   static_cast<int>(FileLockWait().count() / 1000)));
    }
    if (!lock.Held()) Fail("lock", path, lock.Error());
    ParsedRegistry store;
    if (!kept.damaged && Unchanged(path, kept)) {
        // No other writer came between: the edited tree is the file's content changed.
        store.root = std::move(edited);
    } else {
        View view = Read(path);
        if (view.fd >= 0) {
            close(view.fd);
            ++parses_;
        }
        store = std::move(view.parsed);
        if (!ApplyAll(changes, store.root)) return;
        if (store.firstDamagedLine) KeepDamagedFile(view.pending ? PendingFile(path) : path, *store.firstDamagedLine);
    }
    const int fd = WriteUnsyncedOnto(path, PendingFile(path), SealRegistryText(FormatRegistryText(store.root)));
    if (fd < 0) Fail("write", path, errno);
    // Handed over under the lock, so that the flusher sees the files in the order they came.
    const int keptFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    flusher_.Flush(path, fd);
    // The written tree is what the next read would parse.
    const std::lock_guard remember(mutex_);
    if (keptFd < 0) {
        Forget();
        return;
    }
    View written;
    written.fd = keptFd;
    Remember(path, written, std::make_shared<const Key>(std::move(store.root)));
}

void RegistryStore::WaitUntilOnDisk() { flusher_.Wait(); }

int RegistryStore::Parses() const { return parses_; }

RegistryStore& ProcessStore() {
    static RegistryStore store;
    return store;
}

}  // namespace platform::registry
