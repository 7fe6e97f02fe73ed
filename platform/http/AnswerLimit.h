#pragma once

#include <cstddef>
#include <string>

// The one limit of every answer a client reads into memory (pages, XML and API answers): a server
// that sends without end fails the request instead of filling the memory. Answers written to a
// file have no limit.
namespace platform {

inline constexpr std::size_t kMaxAnswerInMemory = 64 * 1024 * 1024;
inline constexpr const char* kAnswerTooLargeText = "The answer is larger than 64 MiB.";

// Appends `size` bytes to `body`; when that would pass kMaxAnswerInMemory, empties `body`, frees
// its memory and answers false. The body never holds more room than the limit, so a whole answer
// costs at most one and a half times the limit while it grows.
bool AppendWithinAnswerLimit(std::string& body, const char* data, std::size_t size);

}  // namespace platform
