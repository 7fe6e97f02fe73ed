#pragma once

#include <set>

#include "app/browser/FaviconManager.h"

// The downloads whose end event has not run yet, for tests that wait for them.
struct TFaviconManagerTestAccess {
    static const std::set<TFaviconThread*>& Running(const TFaviconManager& cache) { return cache.Running; }
};
