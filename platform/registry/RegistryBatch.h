#pragma once

#include <memory>
#include <vector>

#include "platform/registry/RegistryStore.h"

namespace platform::registry {

// Writes made together, stored together: while a batch is open, the writes of its thread to its
// store (TRegistry's among them) are gathered, and the batch's end stores them in one replacement
// of the file. Reads of the thread see them at once; other threads and programs see them, and a
// crash keeps them, only once the end (or Commit) has returned. A write of another thread is
// stored as it is made. A batch opened inside another of the same thread and store joins it: the
// outer one stores its writes.
class RegistryBatch {
public:
    explicit RegistryBatch(RegistryStore& store = ProcessStore());
    // Stores what is gathered, also when an exception ends the scope (the writes made before it
    // would have been stored one by one); a failure is traced, and the writes are lost.
    ~RegistryBatch();
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;

    // Stores the writes gathered so far; the batch stays open for more. Raises
    // ERegistryException when they cannot be stored: they are dropped then, and the file stays as
    // it was. A joined batch stores nothing.
    void Commit();

private:
    friend class RegistryStore;

    // The batch of this thread that gathers the writes to `store`, or null.
    static RegistryBatch* Open(const RegistryStore& store);
    void Add(const RegistryStore::Change& change);
    // `stored` with the gathered writes.
    std::shared_ptr<const Key> Over(std::shared_ptr<const Key> stored);

    RegistryStore& store_;
    RegistryBatch* outer_;
    bool joined_;
    std::vector<RegistryStore::Change> changes_;
    // `stored` as Over last saw it, and it with the writes; dropped when a write comes.
    std::shared_ptr<const Key> base_;
    std::shared_ptr<const Key> over_;
};

}  // namespace platform::registry
