/*
 * Tests the effective user id, not the real one.
 */
#include "platform/process/SuperUser.h"

#include <unistd.h>

namespace platform {

bool RunsAsSuperUser() { return geteuid() == 0; }

}  // namespace platform
