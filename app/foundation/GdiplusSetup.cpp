/*
 * Counts live guard objects atomically, so threads may create and destroy them concurrently.
 */
#include "app/foundation/GdiplusSetup.h"

#include <atomic>

namespace {
std::atomic<int> instances{0};
}

TGdiplusSetup::TGdiplusSetup() { ++instances; }

TGdiplusSetup::~TGdiplusSetup() { --instances; }

int TGdiplusSetup::InstanceCount() { return instances; }
