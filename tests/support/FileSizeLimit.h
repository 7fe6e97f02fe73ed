#pragma once

#include <cstdint>
#include <functional>

// Runs `action` in a child process whose files may grow to `bytes` at most, as on a disk that
// fills up; answers whether the action raised an exception there. Nothing the child changes in
// memory reaches the test.
bool ThrowsUnderFileSizeLimit(std::uintmax_t bytes, const std::function<void()>& action);

// Inside such an action: the disk has room again.
void LiftFileSizeLimit();
