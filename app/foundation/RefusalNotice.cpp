/*
 * Lets one flag decide where a refusal goes: the first sets it and is left to the caller, later
 * ones are traced until Reset clears it.
 */
#include "app/foundation/RefusalNotice.h"

#include <utility>

#include "platform/debug/DebugTrace.h"
#include "platform/vcl/Exception.h"

TRefusalNotice::TRefusalNotice(std::string what) : what_(std::move(what)) {}

bool TRefusalNotice::FirstRefusal(const Exception& refusal) {
    if (!told_) {
        told_ = true;
        return true;
    }
    platform::DebugTrace(what_ + " refused again, not shown again: " + std::string(refusal.Message));
    return false;
}

void TRefusalNotice::Reset() { told_ = false; }
