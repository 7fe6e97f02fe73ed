#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/registry/RegistryTree.h"
#include "platform/text/AnsiString.h"

// The VCL's registry wrapper over the current user's settings store (HKEY_CURRENT_USER, see
// RegistryStore.h). Key paths use "\" between names; a path that starts with "\" is taken from
// the root, any other from the open key. The object keeps only the open key's path: every call
// sees the store as its file is now (the process keeps the parsed file while it stays the same,
// RegistryStore) and every write is stored before it returns, unless an update or a batch of its
// thread (RegistryBatch.h) is open.
class TRegistry {
public:
    // From now on the writes and key creations are collected, and reads see them; CommitUpdate
    // stores them all in one replacement of the file, so that a crash or another program finds
    // all of them or none. An update never committed (an exception came first) stores nothing.
    void BeginUpdate();
    // Raises ERegistryException when the store cannot be written; it then stays as it was.
    void CommitUpdate();

    // Opens the key, creating it and its missing parents when `canCreate` is set. False when the
    // key is missing (and may not be created) or the store cannot be read or written; no key is
    // open then, so later reads find nothing and writes fail. Within an update or a batch of its
    // thread, a key to be created opens also on a store that cannot be read (reads find nothing):
    // its writes are gathered, and the end of the update or batch fails for them all.
    bool OpenKey(const AnsiString& key, bool canCreate);
    // Opens an existing key for reading only; writes through it fail.
    bool OpenKeyReadOnly(const AnsiString& key);
    void CloseKey();

    // False also without an open key or a readable store.
    bool ValueExists(const AnsiString& name) const;

    // Each raises ERegistryException when the value is missing or of another type.
    AnsiString ReadString(const AnsiString& name) const;
    int ReadInteger(const AnsiString& name) const;
    // Any non-zero number reads as true.
    bool ReadBool(const AnsiString& name) const;
    std::vector<std::uint8_t> ReadBinaryData(const AnsiString& name) const;

    // Each raises ERegistryException when no key is open for writing or the store cannot be
    // written; what was stored before stays. Within an update only the first can happen.
    void WriteString(const AnsiString& name, const AnsiString& value);
    void WriteInteger(const AnsiString& name, int value);
    void WriteBool(const AnsiString& name, bool value);
    void WriteBinaryData(const AnsiString& name, const void* data, std::size_t size);

    // The names of the open key's subkeys, in their stored case, ordered without regard to case.
    std::vector<AnsiString> GetKeyNames() const;

private:
    using Change = std::function<bool(platform::registry::Key&)>;

    platform::registry::KeyPath PathOf(const AnsiString& key) const;
    // The store as this object sees it: with the changes of an open update.
    std::shared_ptr<const platform::registry::Key> Current() const;
    // Stores the change now, or adds it to the open update.
    void Apply(const Change& change);
    platform::registry::Value ReadValue(const AnsiString& name) const;
    void WriteValue(const AnsiString& name, platform::registry::Value value);

    std::optional<platform::registry::KeyPath> current_;
    bool readOnly_ = false;
    std::optional<std::vector<Change>> update_;
};
