#include "device_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace k5::platform {

DeviceFile DeviceFile::OpenReadWrite(const std::string& path) {
    int fd;
    do {
        fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return DeviceFile(fd);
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

void DeviceFile::Close() {
    if (fd_ >= 0) close(std::exchange(fd_, -1));
}

}  // namespace k5::platform
