#pragma once

#include <string>

// Empties the settings store for a test: the store's folder is removed on construction and on
// destruction, so every test starts from a store that holds nothing. Both wait first until this
// process's writes are on the disk, so that no flush of an earlier write lands in the new store.
class FreshRegistry {
public:
    FreshRegistry();
    ~FreshRegistry();

    // The store's file and its folder.
    static std::string File();
    static std::string Folder();
    // The file's content once this process's writes have reached it (they are flushed and put in
    // place on a thread of their own).
    static std::string FileText();
    // Puts a file holding `text` where the store's folder was, once this process's writes have
    // reached the folder (a flush in flight would put a file back in it), so every write fails.
    static void BlockFolder(const std::string& text);
};
