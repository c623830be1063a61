/*
 * Gives a file descriptor exactly one owner. The named openers differ only in the flags they hand
 * to Open, and a failed open yields an object holding -1. Moving leaves -1 in the source, so its
 * destructor has nothing to close.
 */
#include "device_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace k5::platform {

// Paths come from callers; one that names a terminal must not make it the
// program's controlling terminal.
DeviceFile DeviceFile::Open(const std::string& path, int flags) {
    int fd;
    do {
        fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    return DeviceFile(fd);
}

DeviceFile DeviceFile::OpenReadWrite(const std::string& path) { return Open(path, O_RDWR); }

DeviceFile DeviceFile::OpenReadOnly(const std::string& path) { return Open(path, O_RDONLY); }

DeviceFile DeviceFile::OpenExistingForReading(const std::string& path) {
    return Open(path, O_RDONLY | O_NONBLOCK);
}

DeviceFile DeviceFile::CreateForWriting(const std::string& path) {
    return Open(path, O_WRONLY | O_CREAT | O_TRUNC);
}

DeviceFile::DeviceFile(DeviceFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DeviceFile& DeviceFile::operator=(DeviceFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

DeviceFile::~DeviceFile() { Close(); }

bool DeviceFile::Close() {
    // The exchange stores -1 before close runs, so a second call returns true and cannot close a
    // number reused since.
    return fd_ < 0 || close(std::exchange(fd_, -1)) == 0;
}

}  // namespace k5::platform
