/*
 * Writes straight to the standard output descriptor, and can have SIGPIPE ignored so that broken
 * pipes return errors.
 */
#include "platform/console/StdOut.h"

#include <unistd.h>
#include <csignal>

#include "platform/fs/WriteAll.h"

namespace platform {

void WriteStdOut(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes.data(), bytes.size()); }

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace platform
