// One emulated hidraw node: what the kernel's hidraw driver knows of its
// device, and the key that answers its reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

struct HidrawNode {
    HidrawNode(unsigned minor, HidIdentity identity, std::shared_ptr<EmulatedKey> key)
        : minor(minor), identity(std::move(identity)), key(std::move(key)) {}

    std::string Name() const { return HidrawName(minor); }

    const unsigned minor;
    const HidIdentity identity;
    // Null for a device that is not a key: it has no feature reports.
    const std::shared_ptr<EmulatedKey> key;
    // Set once when the device is pulled out; handles still open then fail.
    std::atomic<bool> unplugged{false};
};

}  // namespace k5sim
