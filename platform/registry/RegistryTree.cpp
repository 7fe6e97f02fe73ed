#include "platform/registry/RegistryTree.h"

#include "platform/text/Split.h"

namespace platform::registry {

KeyPath SplitKeyPath(std::string_view path) { return SplitDroppingEmpty(path, '\\'); }

const Key* FindKey(const Key& root, const KeyPath& path) {
    const Key* key = &root;
    for (const std::string& name : path) {
        const auto found = key->subkeys.find(name);
        if (found == key->subkeys.end()) return nullptr;
        key = &found->second;
    }
    return key;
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
