/*
 * Clears the settings store's folder, taken as the parent of the store's file, and lets a test
 * read that file or block the folder. Each of these steps waits for the process store's writes
 * before it touches the disk.
 */
#include "tests/support/FreshRegistry.h"

#include <filesystem>

#include "platform/registry/RegistryStore.h"
#include "tests/support/ScratchFolder.h"

FreshRegistry::FreshRegistry() {
    platform::registry::ProcessStore().WaitUntilOnDisk();
    std::filesystem::remove_all(Folder());
}

FreshRegistry::~FreshRegistry() {
    platform::registry::ProcessStore().WaitUntilOnDisk();
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
}

std::string FreshRegistry::File() { return platform::registry::StoreFile(); }

std::string FreshRegistry::Folder() { return std::filesystem::path(File()).parent_path().string(); }

std::string FreshRegistry::FileText() {
    platform::registry::ProcessStore().WaitUntilOnDisk();
    return ReadTextFile(File());
}

void FreshRegistry::BlockFolder(const std::string& text) {
    platform::registry::ProcessStore().WaitUntilOnDisk();
    std::filesystem::remove_all(Folder());
    // The folder must be gone by now, as a file cannot take the path of an existing directory.
    WriteTextFile(Folder(), text);
}
