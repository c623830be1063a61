// Session-wide named lock shared by every process of one user.
//
// Stands in for a named semaphore: the lock is a file in a directory only
// the user can write, taken with flock() on a descriptor opened anew for
// each acquisition. That excludes threads of one process as well as other
// processes, and the kernel drops the lock when its holder dies, so a killed
// program can never leave the others waiting forever.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace k5::platform {

// The per-user directory that holds every named lock. Emulation tools mount
// a private copy over it, so they must agree with the libraries on the path.
std::string NamedLockDirectory();

class NamedLock {
public:
    // Waits without time-out. Empty when the lock file cannot be made safely
    // (a foreign owner, a symlink, a wider mode) or the wait fails.
    static std::optional<NamedLock> Acquire(std::string_view name);

    NamedLock(NamedLock&& other) noexcept;
    NamedLock& operator=(NamedLock&& other) noexcept;
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;
    ~NamedLock();

    void Release();

private:
    explicit NamedLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace k5::platform
