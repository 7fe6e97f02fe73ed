#pragma once

#include <string>

// Sends the process's standard output (descriptor 1, which the console programs write to
// directly) into the file at `path` while it lives, and restores it afterwards.
class CapturedStdOut {
public:
    explicit CapturedStdOut(const std::string& path);
    ~CapturedStdOut();
    CapturedStdOut(const CapturedStdOut&) = delete;
    CapturedStdOut& operator=(const CapturedStdOut&) = delete;

private:
    int saved_ = -1;
};
