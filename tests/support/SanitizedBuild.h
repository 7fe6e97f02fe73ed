#pragma once

// The tests' name for the platform's own check.
#include "platform/debug/SanitizedBuild.h"
