// An open device node, closed when it goes: the Linux stand-in for the file
// handles the bridge opens on keys and drives.
#pragma once

#include <string>

namespace k5::platform {

class DeviceFile {
public:
    DeviceFile() = default;
    // Opens the node for reading and writing; an invalid file when that fails.
    static DeviceFile OpenReadWrite(const std::string& path);
    static DeviceFile OpenReadOnly(const std::string& path);
    // A file that must exist, opened for reading without waiting for a
    // writer (a pipe's other end), so the caller can look at what it is.
    static DeviceFile OpenExistingForReading(const std::string& path);
    // A file created for writing, or truncated to nothing when it exists.
    static DeviceFile CreateForWriting(const std::string& path);

    DeviceFile(DeviceFile&& other) noexcept;
    DeviceFile& operator=(DeviceFile&& other) noexcept;
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;
    ~DeviceFile();

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // False when the system reports a failure at close, which for a written
    // file can be the first sign that its data never reached the disk.
    bool Close();

private:
    static DeviceFile Open(const std::string& path, int flags);
    explicit DeviceFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace k5::platform
