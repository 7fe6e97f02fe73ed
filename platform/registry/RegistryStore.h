#pragma once

#include <sys/types.h>
#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry/RegistryTree.h"

// The file behind the settings store: "$XDG_CONFIG_HOME/HERON Devices/orbitClip3/registry.txt",
// mode 0600. Every change is written whole to a temporary file that is then renamed over it, under
// a lock shared by all processes and threads, so no writer loses another's values and no reader
// ever sees half a file.
namespace platform::registry {

std::string StoreFile();

// One view of the store file. It keeps the tree it parsed and reads the file again only when the
// file is another one or changed (its inode, size or modification time differ), so a change by
// another program or another store object is seen at the next read. It holds the parsed file
// open, so that no later file can be given that file's inode number. Thread-safe.
class RegistryStore {
public:
    // Edits a tree; answers whether it changed anything.
    using Change = std::function<bool(Key&)>;

    RegistryStore() = default;
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // The store as its file holds it now, with the writes of this thread's open batch
    // (RegistryBatch.h); no file is an empty store. A damaged line is skipped. Raises
    // ERegistryException when the file cannot be read.
    std::shared_ptr<const Key> Load();

    // Stores `change` in one replacement of the file before it returns, unless this thread has a
    // batch open: the batch then keeps `change` (so it owns what it uses) and stores it at its end. A change that changes nothing in the kept
    // tree of an unchanged file stores nothing and takes no lock. Otherwise the file is locked and,
    // when another writer replaced it since it was read, read anew and changed again, so no
    // other writer's values are lost. A damaged file is kept beside the new one under a name of
    // its own ("registry.txt.damaged", "registry.txt(1).damaged", ...). Raises ERegistryException
    // when the store cannot be read or written, or when another program held the lock for the
    // whole of platform::FileLockWait(); the file then stays as it was.
    void Update(const Change& change);

    // How often this object parsed the file; for tests.
    int Parses() const;

private:
    friend class RegistryBatch;

    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        bool operator==(const FileIdentity& other) const;
    };
    // The kept tree and the file it was parsed from.
    struct Kept {
        std::shared_ptr<const Key> tree;
        bool exists = false;
        FileIdentity identity;
        bool damaged = false;
    };

    // The kept tree, after reading the file again when it changed.
    Kept Fresh();
    // Stores the changes together in one replacement of the file (see Update).
    void Write(const std::vector<Change>& changes);
    // Whether the file at `path` is still the one `kept` was parsed from.
    static bool Unchanged(const std::string& path, const Kept& kept);
    // Keeps `tree` as the content of the file open at `fd` (-1: no file); the caller holds mutex_.
    void Remember(const std::string& path, int fd, std::shared_ptr<const Key> tree, bool damaged);
    void Forget();

    mutable std::mutex mutex_;
    std::string path_;
    int fd_ = -1;
    FileIdentity identity_;
    bool damaged_ = false;
    std::shared_ptr<const Key> tree_;
    std::atomic<int> parses_ = 0;
};

// The store object of this process, which TRegistry reads and writes through.
RegistryStore& ProcessStore();

}  // namespace platform::registry
