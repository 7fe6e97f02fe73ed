#pragma once

#include <optional>
#include <string>

// Per-user folders that other users must not be able to prepare or read.
namespace platform {

// Creates `path` with mode 0700 when it is missing. Answers true only when it then is a real
// folder (not a link) owned by this user that no one else can enter; a folder someone else
// prepared is refused, never reused.
bool EnsurePrivateFolder(const std::string& path);

// The user's temp parent, created when missing: "${TMPDIR:-/tmp}/orbitClip3-<uid>", or, when
// that name is held by something that is no private folder of the user (planted by someone
// else, open to others, a link), the first of "orbitClip3-<uid>.1", ".2", ... that is one or can
// be made one. Every program of the user walks the same way, so they all meet in the same folder;
// the held name is never used, and the detour is traced. nullopt when the temp folder refuses.
std::optional<std::string> UserTempParent();
// The same folder, found without creating anything; nullopt when it is not there.
std::optional<std::string> ExistingUserTempParent();

// "$XDG_RUNTIME_DIR/orbitClip3", or the user's temp parent without a runtime folder; created and
// checked. Lives as long as the user's session: the home of the named mutexes.
std::optional<std::string> UserRuntimeFolder();

}  // namespace platform
