/*
 * Gives keyed, typed access to the process's registry store, a tree of keys holding values. Reads
 * take a tree from Current and look up the open key's path in it; writes are functions on the tree
 * that Apply either hands to the store or, between BeginUpdate and CommitUpdate, collects for one
 * store update. A key has to be opened before values are read or written, and only its path is
 * kept, so it is looked up afresh for each access.
 */
#include "platform/registry/Registry.h"

#include "platform/registry/RegistryStore.h"
#include "platform/text/Format.h"
#include "platform/vcl/Exception.h"

using namespace platform::registry;

namespace {

ERegistryException GetDataFailed(const AnsiString& name) {
    return ERegistryException(platform::Format("Failed to get data for '%hs'", name));
}

ERegistryException InvalidDataType(const AnsiString& name) {
    return ERegistryException(platform::Format("Invalid data type for '%hs'", name));
}

// The result refers into `value`. Callers pass a temporary, so they must copy from the result
// within the same expression.
template <class T>
const T& As(const Value& value, const AnsiString& name) {
    const T* typed = std::get_if<T>(&value);
    if (!typed) throw InvalidDataType(name);
    return *typed;
}

}  // namespace

// Updates do not nest: a second call before CommitUpdate drops the changes collected so far.
void TRegistry::BeginUpdate() { update_.emplace(); }

void TRegistry::CommitUpdate() {
    if (!update_) return;
    std::vector<Change> changes = std::move(*update_);
    // Ended before the store is called, so the object is out of the update even if storing throws;
    // the changes are then not kept for another try.
    update_.reset();
    // A batch keeps the change until its end.
    ProcessStore().Update([changes = std::move(changes)](Key& root) {
        bool changed = false;
        // The |= runs every change, where || would skip the rest after the first that changed
        // something.
        for (const Change& change : changes) changed |= change(root);
        return changed;
    });
}

// With changes pending, replays them on a copy of the stored tree, so this object reads its own
// writes before they are committed and the stored tree stays as it is. The copy is made again for
// each call.
std::shared_ptr<const Key> TRegistry::Current() const {
    std::shared_ptr<const Key> stored = ProcessStore().Load();
    if (!update_ || update_->empty()) return stored;
    auto root = std::make_shared<Key>(CopyKey(*stored));
    for (const Change& change : *update_) change(*root);
    return root;
}

void TRegistry::Apply(const Change& change) {
    if (update_) {
        update_->push_back(change);
    } else {
        ProcessStore().Update(change);
    }
}

// A leading backslash, or no open key, starts at the root; otherwise the names are added to the
// open key's path.
KeyPath TRegistry::PathOf(const AnsiString& key) const {
    KeyPath path = key.starts_with('\\') || !current_ ? KeyPath{} : *current_;
    for (std::string& name : SplitKeyPath(key)) path.push_back(std::move(name));
    return path;
}

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate) {
    // Worked out before CloseKey, because a relative key needs the path that CloseKey clears. A
    // failed open therefore leaves no key open.
    const KeyPath path = PathOf(key);
    CloseKey();
    const Change create = [path](Key& root) {
        // Looked up again here, since the key may have come into being after the check below or
        // through an earlier change of the same update.
        if (FindKey(root, path)) return false;
        CreateKey(root, path);
        return true;
    };
    try {
        // An existing key opens without the lock, so a store that cannot be written still reads.
        if (!FindKey(*Current(), path)) {
            if (!canCreate) return false;
            Apply(create);
        }
    } catch (const ERegistryException&) {
        // A store that cannot be read. Where the creation waits for the end of an update or a
        // batch, the key opens all the same: its writes wait too, and that end tells whether they
        // could be stored, once for all of them.
        if (!canCreate) return false;
        try {
            Apply(create);
        } catch (const ERegistryException&) {
            return false;
        }
    }
    current_ = path;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const AnsiString& key) {
    if (!OpenKey(key, false)) return false;
    // Set after OpenKey, which clears it through CloseKey.
    readOnly_ = true;
    return true;
}

void TRegistry::CloseKey() {
    current_.reset();
    readOnly_ = false;
}

bool TRegistry::ValueExists(const AnsiString& name) const {
    if (!current_) return false;
    try {
        const auto root = Current();
        const Key* key = FindKey(*root, *current_);
        return key && key->values.contains(name);
    } catch (const ERegistryException&) {
        return false;
    }
}

Value TRegistry::ReadValue(const AnsiString& name) const {
    if (!current_) throw GetDataFailed(name);
    // Holds the tree while `key` points into it; with changes pending, nothing else owns that
    // copy.
    const auto root = Current();
    const Key* key = FindKey(*root, *current_);
    if (!key) throw GetDataFailed(name);
    const auto found = key->values.find(name);
    if (found == key->values.end()) throw GetDataFailed(name);
    return found->second;
}

AnsiString TRegistry::ReadString(const AnsiString& name) const {
    return AnsiString(As<std::string>(ReadValue(name), name));
}

int TRegistry::ReadInteger(const AnsiString& name) const {
    return static_cast<int>(As<std::uint32_t>(ReadValue(name), name));
}

bool TRegistry::ReadBool(const AnsiString& name) const { return ReadInteger(name) != 0; }

std::vector<std::uint8_t> TRegistry::ReadBinaryData(const AnsiString& name) const {
    return As<std::vector<std::uint8_t>>(ReadValue(name), name);
}

// The change captures path, name and value by copy, as it may run only at CommitUpdate, when
// another key may be open.
void TRegistry::WriteValue(const AnsiString& name, Value value) {
    if (!current_ || readOnly_) throw ERegistryException(platform::Format("Failed to set data for '%hs'", name));
    try {
        Apply([path = *current_, name = std::string(name), value = std::move(value)](Key& root) {
            Key& key = CreateKey(root, path);
            const auto found = key.values.find(name);
            // An equal value of the same type counts as no change; the number 1 over the text "1"
            // is one.
            if (found != key.values.end() && found->second == value) return false;
            key.values.insert_or_assign(name, value);
            return true;
        });
    } catch (const ERegistryException& error) {
        throw ERegistryException(platform::Format("Failed to set data for '%hs': %hs", name, error.Message));
    }
}

void TRegistry::WriteString(const AnsiString& name, const AnsiString& value) {
    WriteValue(name, Value(std::string(value)));
}

// Stored as unsigned with the same bits: -1 becomes 4294967295, and ReadInteger turns it back into
// -1.
void TRegistry::WriteInteger(const AnsiString& name, int value) {
    WriteValue(name, Value(static_cast<std::uint32_t>(value)));
}

void TRegistry::WriteBool(const AnsiString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteBinaryData(const AnsiString& name, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    WriteValue(name, Value(std::vector<std::uint8_t>(bytes, bytes + size)));
}

std::vector<AnsiString> TRegistry::GetKeyNames() const {
    std::vector<AnsiString> names;
    if (!current_) return names;
    try {
        const auto root = Current();
        // The open key may be gone from the tree by now; the list is then empty.
        if (const Key* key = FindKey(*root, *current_)) {
            for (const auto& entry : key->subkeys) names.emplace_back(entry.first);
        }
    } catch (const ERegistryException&) {
        // An unreadable store has no keys to list.
    }
    return names;
}
