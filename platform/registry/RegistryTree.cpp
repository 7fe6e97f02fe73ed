/*
 * Frees, searches, copies and extends the key tree. Freeing and copying keep a list of pending
 * work on the heap, so their stack use does not grow with the depth of the tree; FindKey and
 * CreateKey simply follow a path down from the root.
 */
#include "platform/registry/RegistryTree.h"

#include "platform/text/Split.h"

namespace platform::registry {

Key::~Key() {
    if (subkeys.empty()) return;
    // Level by level: each key's subkeys move here before it goes, so no destructor nests.
    std::vector<std::map<std::string, Key, CompareTextLess>> pending;
    pending.push_back(std::move(subkeys));
    while (!pending.empty()) {
        auto level = std::move(pending.back());
        pending.pop_back();
        for (auto& entry : level) {
            if (!entry.second.subkeys.empty()) pending.push_back(std::move(entry.second.subkeys));
        }
    }
}

KeyPath SplitKeyPath(std::string_view path) { return SplitDroppingEmpty(path, '\\'); }

// An empty path gives the root itself; null means that some name on the path is missing.
const Key* FindKey(const Key& root, const KeyPath& path) {
    const Key* key = &root;
    for (const std::string& name : path) {
        const auto found = key->subkeys.find(name);
        if (found == key->subkeys.end()) return nullptr;
        key = &found->second;
    }
    return key;
}

Key CopyKey(const Key& key) {
    Key copy;
    // Without recursion, as the tree is freed.
    std::vector<std::pair<const Key*, Key*>> pending{{&key, &copy}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        to->values = from->values;
        for (const auto& [name, subkey] : from->subkeys) {
            // The source is visited in sorted order, so the end is always the right hint. The
            // pointer queued next stays valid because map elements do not move when others are
            // added.
            Key& made = to->subkeys.emplace_hint(to->subkeys.end(), name, Key{})->second;
            pending.emplace_back(&subkey, &made);
        }
    }
    return copy;
}

Key& CreateKey(Key& root, const KeyPath& path) {
    Key* key = &root;
    for (const std::string& name : path) {
        auto found = key->subkeys.find(name);
        if (found == key->subkeys.end()) found = key->subkeys.emplace(name, Key{}).first;
        key = &found->second;
    }
    return *key;
}

}  // namespace platform::registry
