/*
 * Turns a failed check into an EAssertionFailed whose text names the source file without its
 * directories: "src/a/b.cpp" becomes "b.cpp".
 */
#include "platform/vcl/Assert.h"

#include <cstring>

#include "platform/text/Format.h"
#include "platform/vcl/Exception.h"

void RaiseAssertionFailed(const char* expression, const char* file, int line) {
    const char* slash = std::strrchr(file, '/');
    throw EAssertionFailed(
        platform::Format("Assertion failed: (%s) in %s(%d)", expression, slash ? slash + 1 : file, line));
}
