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

// Waits at most `timeout` for each of these readers to end; true when they all have. Looks only at
// them, so it sees an end within a millisecond or so.
bool HtmlReadersEnd(const std::vector<pid_t>& readers, std::chrono::milliseconds timeout);

// How soon a reader nobody wants any more is seen to end, where its page would keep it at work for
// seconds: at once, with room for a sanitizer's slower teardown of the parsing thread's state.
constexpr std::chrono::milliseconds kReaderEndBound{kSanitizedBuild ? 1000 : 100};
