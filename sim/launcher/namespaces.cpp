#include "launcher/namespaces.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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

void EnterPrivateNamespaces() {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid != 0) {
        if (unshare(CLONE_NEWUSER) != 0) ThrowSystemError("cannot make a user namespace");
        MapCallerToRoot(uid, gid);
    }
    if (unshare(CLONE_NEWNS) != 0) ThrowSystemError("cannot make a mount namespace");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        ThrowSystemError("cannot make the mounts private");
    }
}

void PrivatizeLockDirectory() {
    struct stat st {};
    const bool host_has_user_runtime = stat("/run/user", &st) == 0 && S_ISDIR(st.st_mode);
    MountTmpfs(host_has_user_runtime ? "/run/user" : "/run", "mode=0755");
    if (!host_has_user_runtime) MakeDirectory("/run/user");
    const std::string runtime = MakeDirectory("/run/user/" + std::to_string(geteuid()), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    if (k5::platform::NamedLockDirectory().rfind(runtime + "/", 0) != 0) {
        throw SimError("the lock directory is not under " + runtime);
    }
}

}  // namespace k5sim
