#include "platform/registry/RegistryTree.h"

namespace platform::registry {

KeyPath SplitKeyPath(std::string_view path) {
    KeyPath names;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) names.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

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
