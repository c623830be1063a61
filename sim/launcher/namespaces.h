// The private world COMMAND runs in: its own mount namespace (inside a user
// namespace when k5sim is not run as root), so that every mount k5sim makes
// is invisible outside and disappears with it.
#pragma once

#include <string>

namespace k5sim {

// Must run while the process has a single thread. True when it made a user
// namespace (k5sim was not run as root).
bool EnterPrivateNamespaces();

// Mounts an empty private tmpfs over the per-user lock directory, so parallel
// runs never share a lock. Without root, XDG_RUNTIME_DIR is first pointed at
// `private_runtime`, a directory only this run can see, because the lock
// directory's name follows the user id, which is 0 inside the user namespace:
// the fallback under /tmp would otherwise create a "uid 0" directory on the
// host, owned by the caller.
void PrivatizeLockDirectory(bool in_user_namespace, const std::string& private_runtime);

}  // namespace k5sim
