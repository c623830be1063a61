#include "binary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "utf8.h"
#include "vexlan.h"

namespace k5 {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, so that a failed close (a delayed write error) is seen.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

std::string FilePath(const char* file) { return ReplaceInvalidUtf8(file); }

// Both opens are non-blocking, so a pipe with nobody at its other end
// cannot hold the call; on a regular file the flag changes nothing.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Once open, writes wait as usual: a pipe's slow reader is no failure.
bool WaitForWrites(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Reads until the end of the file, which may have grown since its size was
// taken; false on a read error or once the content passes the largest.
bool ReadToEnd(int fd, std::vector<unsigned char>& content) {
    std::size_t filled = 0;
    for (;;) {
        if (content.size() - filled < kReadChunk) content.resize(filled + kReadChunk);
        const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
        if (filled > kLargestFileContent) return false;
    }
    content.resize(filled);
    return true;
}

bool WriteAll(int fd, std::span<const unsigned char> data) {
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data = data.subspan(static_cast<std::size_t>(put));
    }
    return true;
}

}  // namespace

std::variant<std::vector<unsigned char>, int> ReadBinFile(const char* file) {
    if (file == nullptr) return ErrFileOpen;
    FileDescriptor fd(::open(FilePath(file).c_str(), O_RDONLY | kOpenFlags));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return ErrFileOpen;
    if (static_cast<std::uint64_t>(info.st_size) > kLargestFileContent) return ErrFileOpen;
    try {
        std::vector<unsigned char> content;
        content.reserve(static_cast<std::size_t>(info.st_size) + kReadChunk);
        if (!ReadToEnd(fd.get(), content)) return ErrFileOpen;
        return content;
    } catch (const std::bad_alloc&) {
        return ErrFileOpen;
    }
}

int WriteBinFile(const char* file, std::span<const unsigned char> data) {
    if (file == nullptr) return ErrOutputFile;
    FileDescriptor fd(::open(FilePath(file).c_str(), O_WRONLY | O_CREAT | O_TRUNC | kOpenFlags, 0666));
    if (fd.get() < 0 || !WaitForWrites(fd.get())) return ErrFileWrite;
    if (!WriteAll(fd.get(), data)) return ErrFileWrite;
    return fd.Close() ? ErrNone : ErrFileWrite;
}

}  // namespace k5
