#pragma once

#include <string>

// Empties the settings store for a test: the store's folder is removed on construction and on
// destruction, so every test starts from a store that holds nothing.
class FreshRegistry {
public:
    FreshRegistry();
    ~FreshRegistry();

    // The store's file and its folder.
    static std::string File();
    static std::string Folder();
};
