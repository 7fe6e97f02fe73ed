#pragma once

// The VCL's Assert: a failed check raises EAssertionFailed with
// "Assertion failed: (<expression>) in <source file name>(<line>)".
[[noreturn]] void RaiseAssertionFailed(const char* expression, const char* file, int line);

#define VCL_ASSERT(expression) ((expression) ? void(0) : RaiseAssertionFailed(#expression, __FILE__, __LINE__))
