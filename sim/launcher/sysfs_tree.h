// The device tree libudev reads in COMMAND's world. sysfs allows no new
// directories, so a tmpfs goes over an unused directory under /sys/devices
// and holds, per device, the chain usb_device -> usb_interface -> hid device
// -> hidraw node that hidapi walks; a tmpfs over /sys/class/hidraw links to
// the nodes, and one over /sys/block holds the disks. Programs that
// enumerate need SYSTEMD_DEVICE_VERIFY_SYSFS=0, or libudev refuses a /sys
// that is not sysfs.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/device_profile.h"

namespace k5sim {

class SysfsTree {
public:
    // Chooses the directory and mounts both tmpfs; throws SimError when no
    // candidate directory is free.
    SysfsTree();

    void Add(const DeviceProfile& device);
    void Remove(const DeviceProfile& device);

    // A disk's entry under /sys/block (a tmpfs there too): its removable
    // attribute, its size in 512-byte sectors and the vendor and model the
    // kernel takes from its INQUIRY data.
    void AddDisk(const std::string& name, bool removable, std::uint64_t sectors, const std::string& vendor,
                 const std::string& model);
    void RemoveDisk(const std::string& name);

private:
    std::string UsbDevicePath(const DeviceProfile& device) const;

    const std::string root_;
    const unsigned hidraw_major_;
    unsigned disk_minor_ = 0;
};

}  // namespace k5sim
