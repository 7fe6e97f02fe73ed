#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry/RegistryFlusher.h"
#include "platform/registry/RegistryText.h"
#include "platform/registry/RegistryTree.h"

// The file behind the settings store: "$XDG_CONFIG_HOME/HERON Devices/orbitClip3/registry.txt",
// mode 0600. Every change is written whole to a temporary file that is then renamed into place,
// under a lock shared by all processes and threads, so no writer loses another's values and no
// reader ever sees half a file. The place is the pending file ("registry.txt.pending"), renamed
// without a flush, so that no writer waits for the disk; a thread of the writer's process flushes
// it and then makes it "registry.txt" (RegistryFlusher.h). Readers take the pending file while it
// is whole (its check line, RegistrySeal.h), so every process sees a write once its call returned;
// a power cut may take the pending file's content, never that of "registry.txt". A whole pending file
// whose writer ended before its flusher put it in place (a kill) is put in place by the flusher of
// the next program that reads it, as a log is replayed: "registry.txt", which the user may edit
// while no program runs, is read again from then on.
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

    // The store as its newest file holds it now (the pending file when it is whole, else
    // "registry.txt"), with the writes of this thread's open batch (RegistryBatch.h); no file is an
    // empty store. A damaged line is skipped. Raises ERegistryException when the file cannot be
    // read.
    std::shared_ptr<const Key> Load();

    // Stores `change` in one replacement of the file before it returns, unless this thread has a
    // batch open: the batch then keeps `change` (so it owns what it uses) and stores it at its
    // end. Stored means every reader, of any process, sees it, and a crash of the process keeps
    // it; it is on the disk once this object's flusher has made it "registry.txt" (WaitUntilOnDisk).
    // A change that changes nothing in the kept tree of an unchanged file stores nothing and takes
    // no lock. Otherwise the file is locked and, when another writer replaced it since it was read,
    // read anew and changed again, so no other writer's values are lost. A damaged file is kept
    // beside the new one under a name of its own ("registry.txt.damaged", "registry.txt(1).damaged",
    // ...). Raises ERegistryException when the store cannot be read or written, or when another
    // program held the lock for the whole of platform::FileLockWait(); the file then stays as it
    // was.
    void Update(const Change& change);

    // Waits until what this object stored so far is on the disk as "registry.txt" (or a failed
    // flush was traced). The object's end waits too, and so the end of the program for
    // ProcessStore; tests wait here before they look at the file itself.
    void WaitUntilOnDisk();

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
    // The newest whole file of the store, as read.
    struct View {
        int fd = -1;               // open; -1 when there is no file
        bool pending = false;      // the pending file, not "registry.txt"
        bool writerEnded = false;  // the pending file, whose writer no longer holds it (RegistryFlusher.h)
        FileIdentity passedOver;   // a pending file that is not whole (a power cut's), or zeros
        ParsedRegistry parsed;
    };
    // The kept tree and the file it was parsed from.
    struct Kept {
        std::shared_ptr<const Key> tree;
        bool exists = false;
        FileIdentity identity;
        FileIdentity passedOver;
        bool damaged = false;
    };

    static FileIdentity IdentityOf(const struct stat& status);
    // Raises ERegistryException when a file is there but cannot be read.
    static View Read(const std::string& path);
    // The kept tree, after reading the file again when it changed.
    Kept Fresh();
    // Hands the pending file open at `fd`, left by a writer that has ended, to this object's flusher.
    void FinishPending(const std::string& path, int fd);
    // Stores the changes together in one replacement of the file (see Update).
    void Write(const std::vector<Change>& changes);
    // Whether the newest file of the store `path` is still the one `kept` was parsed from (also
    // when its flusher has renamed it since from the pending file to `path`).
    static bool Unchanged(const std::string& path, const Kept& kept);
    // Keeps `tree` as the content of the file read into `view`, which keeps its descriptor; the
    // caller holds mutex_.
    void Remember(const std::string& path, const View& view, std::shared_ptr<const Key> tree);
    void Forget();

    mutable std::mutex mutex_;
    std::string path_;
    int fd_ = -1;
    FileIdentity identity_;
    FileIdentity passedOver_;
    bool damaged_ = false;
    std::shared_ptr<const Key> tree_;
    std::atomic<int> parses_ = 0;
    RegistryFlusher flusher_;
};

// The store object of this process, which TRegistry reads and writes through.
RegistryStore& ProcessStore();

}  // namespace platform::registry
