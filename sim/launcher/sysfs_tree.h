// The device tree libudev reads in COMMAND's world. sysfs allows no new
// directories, so a tmpfs goes over an unused directory under /sys/devices
// and holds, per device, the chain usb_device -> usb_interface -> hid device
// -> hidraw node that hidapi walks; a tmpfs over /sys/class/hidraw links to
// the nodes. Programs that enumerate need SYSTEMD_DEVICE_VERIFY_SYSFS=0, or
// libudev refuses a /sys that is not sysfs.
#pragma once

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

private:
    std::string UsbDevicePath(const DeviceProfile& device) const;

    const std::string root_;
    const unsigned hidraw_major_;
};

}  // namespace k5sim
