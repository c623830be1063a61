#include "launcher/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "launcher/sim_error.h"

namespace k5sim {

std::string MakeDirectory(const std::string& path, unsigned mode) {
    if (mkdir(path.c_str(), mode) != 0) ThrowSystemError("cannot make directory " + path);
    return path;
}

void MakeDirectories(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) throw SimError("cannot make directory " + path + ": " + error.message());
}

void WriteFile(const std::string& path, std::string_view content) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) ThrowSystemError("cannot create " + path);
    const ssize_t written = write(fd, content.data(), content.size());
    const int write_error = errno;
    close(fd);
    if (written != static_cast<ssize_t>(content.size())) {
        errno = written < 0 ? write_error : EIO;
        ThrowSystemError("cannot write " + path);
    }
}

void MakeSymlink(const std::string& target, const std::string& link) {
    if (symlink(target.c_str(), link.c_str()) != 0) ThrowSystemError("cannot make symlink " + link);
}

void RemovePath(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) throw SimError("cannot remove " + path + ": " + error.message());
}

std::vector<std::string> DirectoryEntries(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) ThrowSystemError("cannot list " + path);
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

void MountTmpfs(const std::string& target, const std::string& options) {
    if (mount("k5sim", target.c_str(), "tmpfs", MS_NOSUID, options.c_str()) != 0) {
        ThrowSystemError("cannot mount a tmpfs on " + target);
    }
}

void BindMountTree(const std::string& source, const std::string& target) {
    if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
        ThrowSystemError("cannot bind " + source + " to " + target);
    }
}

}  // namespace k5sim
