#include "tests/support/ManualClock.h"

ManualClock::ManualClock() { platform::SetClock(this); }

ManualClock::~ManualClock() { platform::SetClock(nullptr); }
