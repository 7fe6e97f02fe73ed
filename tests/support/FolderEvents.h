#pragma once

#include <chrono>
#include <map>
#include <string>

// Counts, through inotify, what happens to the files of one folder from now on: how often each
// name is opened and how often a file is renamed onto it. Whoever does it, this process or
// another, is counted alike.
class FolderEvents {
public:
    explicit FolderEvents(const std::string& folder);
    ~FolderEvents();
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    // Each count takes in the events that happened so far.
    int Opens(const std::string& name);
    int RenamesOnto(const std::string& name);
    // Waits for the events until `name` has been opened `count` times, at most `limit`; true once
    // it has.
    bool WaitForOpens(const std::string& name, int count, std::chrono::milliseconds limit);
    // Whether the watch holds every event (none was dropped for a full queue).
    bool Whole();

private:
    void TakeEvents();

    int fd_ = -1;
    bool overflowed_ = false;
    std::map<std::string, int> opens_;
    std::map<std::string, int> renamesOnto_;
};
