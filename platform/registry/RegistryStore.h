#pragma once

#include <functional>
#include <string>

#include "platform/registry/RegistryTree.h"

// The file behind the settings store: "$XDG_CONFIG_HOME/HERON Devices/orbitClip3/registry.txt",
// mode 0600. Every change reads the file, edits it and writes it whole to a temporary file that is
// then renamed over it, under a lock shared by all processes and threads, so no writer loses
// another's values and no reader ever sees half a file.
namespace platform::registry {

std::string StoreFile();

// The store as its file holds it now; no file is an empty store. A damaged line is skipped.
// Raises ERegistryException when the file cannot be read.
Key LoadStore();

// Edits the store under its lock; when `change` answers true the result is written, in one
// replacement of the file. A damaged file is kept beside the new one under a name of its own
// ("registry.txt.damaged", "registry.txt(1).damaged", ...). Raises ERegistryException when the
// store cannot be read or written, or when another program held the lock for the whole of
// platform::FileLockWait(); the file then stays as it was.
void UpdateStore(const std::function<bool(Key&)>& change);

}  // namespace platform::registry
