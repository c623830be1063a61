#include "named_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

namespace k5::platform {
namespace {

// A name unlinked and made again between our open and our lock sends us
// round once more; only a clean-up running in a tight loop could use these up.
constexpr int kLockAttempts = 64;

constexpr mode_t kDirectoryMode = 0700;
constexpr mode_t kFileMode = 0600;

bool IsPrivateDirectory(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool IsPrivateFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// No other user can add, remove or rename entries in a home that is the
// user's own and writable by nobody else, so nobody can pre-create the lock
// directory there.
bool IsGuardedHome(const std::string& home) {
    struct stat st {};
    return !home.empty() && home.front() == '/' && stat(home.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

// The home directory from the password database, never from $HOME.
std::string HomeDirectory() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 4096);
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    return found != nullptr && found->pw_dir != nullptr ? found->pw_dir : "";
}

// A lock directory or file of ours that gives nobody else access but lacks
// some of the owner's own bits (made under a restrictive umask, its maker
// killed before setting the mode, or a user's chmod) would refuse every later
// lock, so it gets its mode back, by name and before it is opened: without
// its read or search bit it cannot be opened to be mended. A symlink, or a
// place others may use or another user owns, keeps its mode and is refused
// once opened. No other user can rename or remove our entries in any lock
// place (the runtime directory and the home are ours alone, /tmp is sticky,
// the lock directory private), but one of our own processes may remove the
// /tmp directory between the test and the chmod and another user make a
// symlink there: so the chmod does not follow one either.
void RestoreMode(int dir, const char* name, bool (*is_private)(const struct stat&), mode_t mode) {
    struct stat st {};
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && is_private(st) && (st.st_mode & 07777) != mode) {
        // A chmod that fails (a symlink now, or glibc without /proc to
        // change a mode by descriptor) leaves the mode short, and the check
        // once the place is opened refuses it.
        if (fchmodat(dir, name, mode, AT_SYMLINK_NOFOLLOW) != 0) return;
    }
}

int OpenPrivateDirectory(const std::string& dir) {
    if (mkdir(dir.c_str(), kDirectoryMode) != 0 && errno != EEXIST) return -1;
    RestoreMode(AT_FDCWD, dir.c_str(), IsPrivateDirectory, kDirectoryMode);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !IsPrivateDirectory(st)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Every descriptor of this process open on a lock file. A child forked
// meanwhile shares their open files, and with them any lock taken on one: were
// the holder killed, the lock would stay taken for as long as the child lived.
// So the child lets go of its copies at once. They become /dev/null rather
// than closed numbers, so a lock object copied into the child cannot later
// close a descriptor the child has reused.
class LockFiles {
public:
    // Never destroyed: a fork or a release may still come while the process
    // exits.
    static LockFiles& Instance() {
        static LockFiles* files = [] {
            auto* made = new LockFiles;
            pthread_atfork(Prepare, Parent, Child);
            return made;
        }();
        return *files;
    }

    // Opens under the guard, so no fork can copy the descriptor before it
    // is listed; one that cannot be listed is closed again: -1.
    template <typename Open>
    int OpenListed(Open open) {
        std::lock_guard guard(mutex_);
        int fd = open();
        if (fd < 0) return fd;
        try {
            fds_.push_back(fd);
        } catch (...) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // Closed under the guard too: a fork between the two steps would copy a
    // descriptor no longer listed.
    void Close(int fd) {
        std::lock_guard guard(mutex_);
        fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end());
        close(fd);
    }

private:
    static void Prepare() { Instance().mutex_.lock(); }
    static void Parent() { Instance().mutex_.unlock(); }
    static void Child() {
        LockFiles& files = Instance();
        const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        for (int fd : files.fds_) {
            if (null < 0 || dup3(null, fd, O_CLOEXEC) < 0) close(fd);
        }
        if (null >= 0) close(null);
        files.fds_.clear();
        files.mutex_.unlock();
    }

    std::mutex mutex_;
    std::vector<int> fds_;
};

// flock needs no write access, so the file is opened for reading: a file made
// under a restrictive umask stays usable, and its mode is set after it is made.
int OpenOrCreateAt(int dir, const char* file) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC;
    for (;;) {
        int fd = openat(dir, file, kFlags | O_CREAT | O_EXCL, kFileMode);
        if (fd >= 0) {
            if (fchmod(fd, kFileMode) == 0) return fd;
            close(fd);
            return -1;
        }
        if (errno != EEXIST) return -1;
        RestoreMode(dir, file, IsPrivateFile, kFileMode);
        fd = openat(dir, file, kFlags);
        if (fd >= 0 || errno != ENOENT) return fd;
        // Removed between the two opens: make it again.
    }
}

int OpenLockFile(const std::string& directory, std::string_view name) {
    const std::string file(name);
    int dir = OpenPrivateDirectory(directory);
    if (dir < 0) return -1;
    LockFiles& files = LockFiles::Instance();
    int fd = files.OpenListed([dir, &file] { return OpenOrCreateAt(dir, file.c_str()); });
    close(dir);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !IsPrivateFile(st)) {
        files.Close(fd);
        return -1;
    }
    return fd;
}

bool LockWithoutTimeout(int fd) {
    int rc;
    do {
        rc = flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// A lock on a file that has since been unlinked or replaced excludes nobody:
// the next process makes a new file under the name and locks that one.
bool IsStillTheNamedFile(int fd, std::string_view name) {
    const std::string path = NamedLockDirectory() + "/" + std::string(name);
    struct stat held {};
    struct stat named {};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

// Found from the user id alone, never from the environment, so that every
// process of the user agrees on it, and at a place no other user can make
// first: the user's runtime directory where the system keeps one, else a
// directory in the user's home, and /tmp only when neither will do.
std::string NamedLockDirectory() {
    const std::string uid = std::to_string(geteuid());
    const std::string runtime = "/run/user/" + uid;
    struct stat st {};
    if (lstat(runtime.c_str(), &st) == 0 && IsPrivateDirectory(st)) return runtime + "/k5-locks";
    const std::string home = HomeDirectory();
    if (IsGuardedHome(home)) return home + "/.k5-locks";
    return "/tmp/k5-locks-" + uid;
}

std::optional<NamedLock> NamedLock::Acquire(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        int fd = OpenLockFile(NamedLockDirectory(), name);
        if (fd < 0) return std::nullopt;
        // Owned at once, so that no way out (an exception included) leaves
        // the descriptor, and with it the lock, behind.
        NamedLock lock(fd);
        if (!LockWithoutTimeout(fd)) return std::nullopt;
        if (IsStillTheNamedFile(fd, name)) return lock;
    }
    return std::nullopt;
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
    LockFiles::Instance().Close(fd_);
    fd_ = -1;
}

}  // namespace k5::platform
