#include "tests/support/FreshRegistry.h"

#include <filesystem>

#include "platform/registry/RegistryStore.h"

FreshRegistry::FreshRegistry() { std::filesystem::remove_all(Folder()); }

FreshRegistry::~FreshRegistry() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
}

std::string FreshRegistry::File() { return platform::registry::StoreFile(); }

std::string FreshRegistry::Folder() { return std::filesystem::path(File()).parent_path().string(); }
