/*
 * Turns an error number into text through strerror_r, using a stack buffer.
 */
#include "platform/vcl/SysErrorMessage.h"

#include <cstring>

AnsiString SysErrorMessage(int errorCode) {
    char buffer[256];
    return AnsiString(strerror_r(errorCode, buffer, sizeof buffer));
}
