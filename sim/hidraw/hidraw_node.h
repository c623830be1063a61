// One emulated hidraw node: what the kernel's hidraw driver knows of its
// device, and the key that answers its reports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hidraw/device_node.h"
#include "model/emulated_key.h"

namespace k5sim {

struct HidIdentity {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string name;  // HIDIOCGRAWNAME
    std::string phys;  // HIDIOCGRAWPHYS
    std::string uniq;  // HIDIOCGRAWUNIQ, the serial number
    std::vector<std::uint8_t> descriptor;
};

// The kernel's name of hidraw node `minor`, under /dev and in sysfs.
inline std::string HidrawName(unsigned minor) { return "hidraw" + std::to_string(minor); }

class HidrawNode : public DeviceNode {
public:
    HidrawNode(unsigned minor, HidIdentity identity, std::shared_ptr<EmulatedKey> key)
        : DeviceNode(minor, HidrawName(minor)), minor(minor), identity(std::move(identity)), key(std::move(key)) {}

    IoctlReply Ioctl(const Caller& caller, unsigned int command, std::span<const std::uint8_t> in,
                     std::size_t out_size) override;
    int Read(std::span<std::uint8_t> out, off_t offset) override;
    int Write(const Caller& caller, std::span<const std::uint8_t> data, off_t offset) override;
    void Release(std::uint64_t handle) override;
    void Unplug() override;

    const unsigned minor;
    const HidIdentity identity;
    // Null for a device that is not a key: it has no feature reports.
    const std::shared_ptr<EmulatedKey> key;
};

}  // namespace k5sim
