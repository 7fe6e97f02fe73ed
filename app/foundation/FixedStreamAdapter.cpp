/*
 * Describes a wrapped stream by its current size and the clock's local time.
 */
#include "app/foundation/FixedStreamAdapter.h"

#include "platform/time/Clock.h"

TFixedStreamAdapter::TFixedStreamAdapter(TStream* stream, TStreamOwnership ownership)
    : stream_(stream), owned_(ownership == soOwned ? stream : nullptr) {}

STATSTG TFixedStreamAdapter::Stat() const {
    STATSTG stat;
    stat.type = STGTY_STREAM;
    stat.cbSize = static_cast<std::uint64_t>(stream_->GetSize());
    stat.mtime = stat.ctime = stat.atime = platform::SystemTimeToFileTime(platform::GetClock().LocalNow());
    stat.grfLocksSupported = LOCK_WRITE;
    return stat;
}
