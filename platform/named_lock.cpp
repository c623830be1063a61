#include "named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace k5::platform {
namespace {

bool IsPrivateDirectory(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

int OpenPrivateDirectory(const std::string& dir) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return -1;
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !IsPrivateDirectory(st)) {
        close(fd);
        return -1;
    }
    return fd;
}

int OpenLockFile(std::string_view name) {
    int dir = OpenPrivateDirectory(NamedLockDirectory());
    if (dir < 0) return -1;
    std::string file(name);
    int fd = openat(dir, file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    close(dir);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Found from the user id alone, never from the environment, so that every
// process of the user agrees on it: the user's runtime directory where the
// system keeps one, else a directory of the user's own under /tmp.
std::string NamedLockDirectory() {
    const std::string uid = std::to_string(geteuid());
    const std::string runtime = "/run/user/" + uid;
    struct stat st {};
    if (lstat(runtime.c_str(), &st) == 0 && IsPrivateDirectory(st)) return runtime + "/k5-locks";
    return "/tmp/k5-locks-" + uid;
}

std::optional<NamedLock> NamedLock::Acquire(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    int fd = OpenLockFile(name);
    if (fd < 0) return std::nullopt;
    int rc;
    do {
        rc = flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(fd);
        return std::nullopt;
    }
    return NamedLock(fd);
}

NamedLock::NamedLock(NamedLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

NamedLock& NamedLock::operator=(NamedLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

NamedLock::~NamedLock() { Release(); }

void NamedLock::Release() {
    if (fd_ < 0) return;
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
}

}  // namespace k5::platform
