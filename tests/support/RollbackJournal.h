#pragma once

#include "platform/fs/NetworkFileSystem.h"

// While it lives, the database files opened keep the rollback journal, as on a network file
// system: for the tests of what the other program's locks do there, where a reader holds up a
// commit and a writer holds up reads.
class RollbackJournal {
public:
    RollbackJournal() { platform::SetNetworkFileSystemForTesting("NFS"); }
    ~RollbackJournal() { platform::SetNetworkFileSystemForTesting(""); }
    RollbackJournal(const RollbackJournal&) = delete;
    RollbackJournal& operator=(const RollbackJournal&) = delete;
};
