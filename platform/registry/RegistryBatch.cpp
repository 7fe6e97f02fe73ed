/*
 * Links the open batches of each thread into a stack through which the store routes its work. The
 * store's Update adds a change to the batch that Open finds, and its Load passes the stored tree
 * through Over. Commit hands the gathered changes to the store's Write, which looks for no batch
 * and so goes to the file.
 */
#include "platform/registry/RegistryBatch.h"

#include "platform/debug/DebugTrace.h"
#include "platform/vcl/Exception.h"

namespace platform::registry {
namespace {

// The thread's open batches, the newest first (linked through outer_).
thread_local RegistryBatch* newestBatch = nullptr;

}  // namespace

RegistryBatch::RegistryBatch(RegistryStore& store)
    : store_(store), outer_(newestBatch), joined_(Open(store) != nullptr) {
    // Only after Open has run, so that the batch cannot find itself; the destructor pops it again,
    // so batches must end on their own thread in reverse order.
    newestBatch = this;
}

RegistryBatch::~RegistryBatch() {
    newestBatch = outer_;
    try {
        Commit();
    } catch (const ERegistryException& error) {
        DebugTrace("settings written together were not stored: " + std::string(error.Message));
    }
}

RegistryBatch* RegistryBatch::Open(const RegistryStore& store) {
    for (RegistryBatch* batch = newestBatch; batch; batch = batch->outer_) {
        if (&batch->store_ == &store && !batch->joined_) return batch;
    }
    return nullptr;
}

void RegistryBatch::Commit() {
    if (changes_.empty()) return;
    const std::vector<RegistryStore::Change> changes = std::move(changes_);
    // Emptied before Write, which may throw: the destructor's Commit then finds nothing and does
    // not try the lost changes again.
    changes_.clear();
    base_.reset();
    over_.reset();
    store_.Write(changes);
}

void RegistryBatch::Add(const RegistryStore::Change& change) {
    changes_.push_back(change);
    over_.reset();
}

std::shared_ptr<const Key> RegistryBatch::Over(std::shared_ptr<const Key> stored) {
    if (changes_.empty()) return stored;
    // Comparing pointers is enough: base_ keeps the earlier tree alive, so another tree cannot
    // have its address.
    if (!over_ || stored != base_) {
        auto root = std::make_shared<Key>(CopyKey(*stored));
        for (const auto& change : changes_) change(*root);
        base_ = std::move(stored);
        over_ = std::move(root);
    }
    return over_;
}

}  // namespace platform::registry
