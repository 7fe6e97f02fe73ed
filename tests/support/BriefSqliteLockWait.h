#pragma once

#include "app/schedule/SqliteStatement.h"

// For a test that holds a database lock throughout: the connections opened while it lives give up
// waiting for the lock after a moment, not after the program's seconds.
class BriefSqliteLockWait {
public:
    static constexpr int kMilliseconds = 20;

    BriefSqliteLockWait() { TSqliteConnection::SetBusyTimeoutForTesting(kMilliseconds); }
    ~BriefSqliteLockWait() { TSqliteConnection::SetBusyTimeoutForTesting(0); }
    BriefSqliteLockWait(const BriefSqliteLockWait&) = delete;
    BriefSqliteLockWait& operator=(const BriefSqliteLockWait&) = delete;
};
