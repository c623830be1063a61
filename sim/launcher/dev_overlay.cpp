#include "launcher/dev_overlay.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>

#include "launcher/files.h"
#include "launcher/sim_error.h"

namespace k5sim {
namespace {

constexpr const char* kDev = "/dev";

// Symlinks such as /dev/fd -> /proc/self/fd keep their own targets; relative
// ones (ptmx -> pts/ptmx) resolve through the links beside them.
std::string LinkTargetFor(const std::string& host_dev, const std::string& name) {
    const std::string path = host_dev + "/" + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) ThrowSystemError("cannot inspect " + path);
    if (!S_ISLNK(st.st_mode)) return path;
    std::array<char, 4096> target{};
    const ssize_t length = readlink(path.c_str(), target.data(), target.size() - 1);
    if (length < 0) ThrowSystemError("cannot read the symlink " + path);
    return std::string(target.data(), static_cast<std::size_t>(length));
}

// The host's own disk nodes, whose names the emulated disks take.
bool IsHostDisk(const std::string& name) {
    const bool scsi = name.size() >= 3 && name.starts_with("sd") && std::islower(static_cast<unsigned char>(name[2]));
    const bool floppy = name.size() >= 3 && name.starts_with("fd") && std::isdigit(static_cast<unsigned char>(name[2]));
    return scsi || floppy;
}

}  // namespace

DevOverlay::DevOverlay(std::string host_dev) : host_dev_(std::move(host_dev)) {
    BindMountTree(kDev, host_dev_);
    MountTmpfs(kDev, "mode=0755");
    for (const std::string& name : DirectoryEntries(host_dev_)) {
        if (name.starts_with("hidraw") || IsHostDisk(name)) continue;
        Link(name, LinkTargetFor(host_dev_, name));
    }
}

void DevOverlay::Link(const std::string& name, const std::string& target) {
    MakeSymlink(target, std::string(kDev) + "/" + name);
}

void DevOverlay::Unlink(const std::string& name) { RemovePath(std::string(kDev) + "/" + name); }

}  // namespace k5sim
