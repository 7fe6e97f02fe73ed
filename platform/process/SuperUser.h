#pragma once

namespace platform {

// Whether the process runs with the rights of the super-user (effective user id 0), as in a
// container or a build machine, where some programs need to be told so.
bool RunsAsSuperUser();

}  // namespace platform
