// Everything that describes one emulated USB HID device, from its USB strings
// to its report descriptor: the one source the sysfs tree and the hidraw node
// are both built from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hidraw/hidraw_node.h"
#include "k5_protocol.h"

namespace k5sim {

struct DeviceProfile {
    unsigned number = 0;  // the device id; also its hidraw minor and its USB port
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::uint16_t release = 0;  // bcdDevice
    std::string manufacturer;   // empty: the device has no such string
    std::string product_name;
    std::string serial;
    std::vector<std::uint8_t> descriptor;

    // As the kernel names a USB HID device: manufacturer and product.
    std::string HidName() const;
    std::string Phys() const;
    std::string SysfsName() const;  // of its USB device directory
    unsigned BusNumber() const { return 1; }
    unsigned DeviceNumber() const { return number + 2; }  // 1 is the root hub
    HidIdentity Hid() const;
};

// A key: vendor usage page 0xFF00, usage 1, feature reports 1 and 2 of
// report_length bytes each, the report id included (257 for a real key). An
// empty serial gets one made from the number.
DeviceProfile KeyProfile(unsigned number, std::uint16_t vendor, std::uint16_t product, std::string serial,
                         unsigned report_length = ReportSize);
// Some other HID device, a mouse, with no feature reports at all.
DeviceProfile MouseProfile(unsigned number, std::uint16_t vendor, std::uint16_t product);

}  // namespace k5sim
