// The private world COMMAND runs in: its own mount namespace (inside a user
// namespace when k5sim is not run as root), so that every mount k5sim makes
// is invisible outside and disappears with it.
#pragma once

#include <string>

namespace k5sim {

// Must run while the process has a single thread.
void EnterPrivateNamespaces();

// Gives COMMAND a per-user lock directory of its own, so parallel runs never
// share a lock: the libraries keep their locks under /run/user/<uid>, and an
// empty tmpfs over /run/user (over /run where the host has no /run/user)
// holds a fresh one that the host never sees.
void PrivatizeLockDirectory();

}  // namespace k5sim
