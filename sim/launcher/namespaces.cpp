#include "launcher/namespaces.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "launcher/files.h"
#include "launcher/sim_error.h"
#include "named_lock.h"

namespace k5sim {
namespace {

// Maps the caller to root of the new user namespace; setgroups must be denied
// before an unprivileged process may write its gid map.
void MapCallerToRoot(uid_t uid, gid_t gid) {
    WriteFile("/proc/self/setgroups", "deny");
    WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

}  // namespace

bool EnterPrivateNamespaces() {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    const bool user_namespace = uid != 0;
    if (user_namespace) {
        if (unshare(CLONE_NEWUSER) != 0) ThrowSystemError("cannot make a user namespace");
        MapCallerToRoot(uid, gid);
    }
    if (unshare(CLONE_NEWNS) != 0) ThrowSystemError("cannot make a mount namespace");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        ThrowSystemError("cannot make the mounts private");
    }
    return user_namespace;
}

void PrivatizeLockDirectory(bool in_user_namespace, const std::string& private_runtime) {
    if (in_user_namespace) {
        MakeDirectory(private_runtime, 0700);
        setenv("XDG_RUNTIME_DIR", private_runtime.c_str(), 1);
    }
    const std::string directory = k5::platform::NamedLockDirectory();
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        ThrowSystemError("cannot make the lock directory " + directory);
    }
    MountTmpfs(directory, "mode=0700");
}

}  // namespace k5sim
