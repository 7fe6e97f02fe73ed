#pragma once

#include <memory>
#include <string>

// Named mutexes as the programs use them: a name that exists while any process holds a handle to
// it, seen by every process of the user. Each handle is a shared open-file-description lock on a
// file named after the mutex in the user's runtime folder; the kernel drops it when the process
// dies, so a crashed holder never leaves the name behind.
namespace platform {

class NamedMutex {
public:
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Creates the mutex or, when it exists, opens it; `alreadyExisted` tells which. nullptr when
    // the runtime folder or the lock file cannot be had.
    static std::unique_ptr<NamedMutex> Create(const std::string& name, bool* alreadyExisted = nullptr);

    // Opens an existing mutex; nullptr when it does not exist.
    static std::unique_ptr<NamedMutex> Open(const std::string& name);

    // Whether any handle to the mutex is open, in this process or another, without taking one.
    static bool Exists(const std::string& name);

private:
    explicit NamedMutex(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace platform
