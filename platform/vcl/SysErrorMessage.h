#pragma once

#include "platform/text/AnsiString.h"

// The system's text for an error code (an errno value here).
AnsiString SysErrorMessage(int errorCode);
