#pragma once

#include <sys/types.h>
#include <chrono>
#include <cstddef>
#include <vector>

#include "platform/debug/SanitizedBuild.h"

// How many HtmlReader children of this process run and have not ended (a killed one that is not
// reaped yet no longer counts).
std::size_t LiveHtmlReaders();
// Their process ids.
std::vector<pid_t> LiveHtmlReaderIds();

// Readers that nobody wants any more, from the moment this is made, which is just before they are
// let go: waits for each one's end, and tells how much CPU each took after that moment. That the
// CPU is small shows a reader ended at once where the load of the machine stretches the wall time
// of any end, its kill and reaping included.
class UnwantedReaders {
public:
    explicit UnwantedReaders(const std::vector<pid_t>& readers);
    ~UnwantedReaders();
    UnwantedReaders(const UnwantedReaders&) = delete;
    UnwantedReaders& operator=(const UnwantedReaders&) = delete;

    // Waits for each reader's end, at most `limit`; true when they all ended.
    bool End(std::chrono::milliseconds limit);
    // The most CPU time one of them took after the moment, up to its end as last seen.
    std::chrono::milliseconds MostCpuAfterwards() const;

private:
    struct Reader {
        pid_t pid = 0;
        int end = -1;  // its pidfd, readable once it has ended
        std::chrono::nanoseconds cpuAtFirst{0};
        std::chrono::nanoseconds cpuLastSeen{0};
    };
    std::vector<Reader> readers_;
};

// How long a reader of a page of `bytes` works at most, then its own deadline ends it: the limit of
// a wait for its end.
std::chrono::milliseconds ReaderWorksAtMost(std::size_t bytes);

// The CPU a reader takes after it is no longer wanted when it is ended at once: the kill is sent
// on the stop, within a few milliseconds of the thread's CPU, whatever the load. A reader left at
// work on the tests' pages takes seconds; a sanitizer slows the readers' end.
constexpr std::chrono::milliseconds kUnwantedReaderCpu{kSanitizedBuild ? 1000 : 250};
