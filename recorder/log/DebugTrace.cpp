/*
 * Cuts a formatted message to the buffer limit, then puts the local time in front and passes it to
 * the platform's sink. The prefix comes after the cut, so it does not count toward the limit.
 */
#include "recorder/log/DebugTrace.h"

#include "platform/debug/DebugTrace.h"
#include "platform/text/Encoding.h"
#include "platform/text/TextLimit.h"
#include "platform/time/Clock.h"

namespace {

std::string TimePrefix() {
    const platform::SystemTime now = platform::GetClock().LocalNow();
    return platform::Format("[%02d:%02d:%02d.%03d] ", now.Hour, now.Minute, now.Second, now.Milliseconds);
}

}  // namespace

void WriteDebugTrace(std::string message) {
    platform::CutUtf8(message, kDebugTraceBufferBytes - 1);
    platform::DebugTrace(TimePrefix() + message);
}

void WriteDebugTrace(std::wstring message) {
    // A UTF-16 unit takes two bytes, hence half the size.
    platform::CutUtf16(message, kDebugTraceBufferBytes / 2 - 1);
    platform::DebugTrace(TimePrefix() + platform::WideToUtf8(message));
}
