#pragma once

#include "platform/thread/CriticalSection.h"

// The owner of one critical section shared between a worker and the main thread.
class TMyCriticalSection {
public:
    TMyCriticalSection() = default;
    virtual ~TMyCriticalSection() = default;
    TMyCriticalSection(const TMyCriticalSection&) = delete;
    TMyCriticalSection& operator=(const TMyCriticalSection&) = delete;

    platform::CriticalSection Section;
};

// Holds the owner's section from construction until Unlock or destruction, whichever comes first.
class TCriticalSectionLock {
public:
    explicit TCriticalSectionLock(TMyCriticalSection* owner) : Owner(owner) {
        Owner->Section.Enter();
        Locked = true;
    }
    ~TCriticalSectionLock() { Unlock(); }
    TCriticalSectionLock(const TCriticalSectionLock&) = delete;
    TCriticalSectionLock& operator=(const TCriticalSectionLock&) = delete;

    void Unlock() {
        if (!Locked) return;
        Owner->Section.Leave();
        Locked = false;
    }

    bool Locked = false;
    TMyCriticalSection* Owner;
};
