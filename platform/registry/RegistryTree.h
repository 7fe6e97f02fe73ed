#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/vcl/SysUtils.h"

// The keys and typed values of the settings store, held in memory.
namespace platform::registry {

// A text (REG_SZ), a 32-bit number (REG_DWORD) or bytes (REG_BINARY).
using Value = std::variant<std::string, std::uint32_t, std::vector<std::uint8_t>>;

// Key and value names match without regard to ASCII case; each keeps the case it was created in.
// A tree of any depth is freed without recursion.
struct Key {
    Key() = default;
    Key(Key&&) noexcept = default;
    Key& operator=(Key&&) noexcept = default;
    ~Key();

    std::map<std::string, Key, CompareTextLess> subkeys;
    std::map<std::string, Value, CompareTextLess> values;
};

// Key names from the root down.
using KeyPath = std::vector<std::string>;

// "\a\b" and "a\b" both give {"a", "b"}; empty names between separators are skipped.
KeyPath SplitKeyPath(std::string_view path);

const Key* FindKey(const Key& root, const KeyPath& path);
// A copy of the key and everything under it.
Key CopyKey(const Key& key);
// The key at `path`, created with the names of `path` where missing.
Key& CreateKey(Key& root, const KeyPath& path);

}  // namespace platform::registry
