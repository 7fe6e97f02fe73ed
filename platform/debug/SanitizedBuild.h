#pragma once

// True in a build under AddressSanitizer or ThreadSanitizer, whose checks make time and memory
// figures say nothing about the code's own: bounds on them hold only without.
constexpr bool kSanitizedBuild =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif
