#include "launcher/device_profile.h"

#include "launcher/format.h"

namespace k5sim {
namespace {

// Report descriptors, item by item.
// A key's: feature reports 1 and 2 of `report_length` bytes, the report id
// included.
std::vector<std::uint8_t> KeyDescriptor(unsigned report_length) {
    const auto count_low = static_cast<std::uint8_t>(report_length - 1);
    const auto count_high = static_cast<std::uint8_t>((report_length - 1) >> 8);
    return {
        0x06, 0x00, 0xFF,                   // usage page (vendor 0xFF00)
        0x09, 0x01,                         // usage (1)
        0xA1, 0x01,                         // collection (application)
        0x15, 0x00,                         //   logical minimum (0)
        0x26, 0xFF, 0x00,                   //   logical maximum (255)
        0x75, 0x08,                         //   report size (8 bits)
        0x96, count_low, count_high,        //   report count (256 for a key of 257-byte reports)
        0x85, 0x01,                         //   report id (1): the answer
        0x09, 0x01,                         //   usage (1)
        0xB1, 0x02,                         //   feature (data, variable, absolute)
        0x85, 0x02,                         //   report id (2): the request
        0x09, 0x01,                         //   usage (1)
        0xB1, 0x02,                         //   feature (data, variable, absolute)
        0xC0,                               // end collection
    };
}

// One collection only: hidapi lists a device once for every collection that
// follows a usage, and a nested physical collection would list it twice.
const std::vector<std::uint8_t> kMouseDescriptor = {
    0x05, 0x01,  // usage page (generic desktop)
    0x09, 0x02,  // usage (mouse)
    0xA1, 0x01,  // collection (application)
    0x05, 0x09,  //   usage page (buttons)
    0x19, 0x01,  //   usage minimum (1)
    0x29, 0x03,  //   usage maximum (3)
    0x15, 0x00,  //   logical minimum (0)
    0x25, 0x01,  //   logical maximum (1)
    0x95, 0x03,  //   report count (3)
    0x75, 0x01,  //   report size (1)
    0x81, 0x02,  //   input (data, variable, absolute)
    0x95, 0x01,  //   report count (1)
    0x75, 0x05,  //   report size (5)
    0x81, 0x03,  //   input (constant): padding
    0x05, 0x01,  //   usage page (generic desktop)
    0x09, 0x30,  //   usage (x)
    0x09, 0x31,  //   usage (y)
    0x09, 0x38,  //   usage (wheel)
    0x15, 0x81,  //   logical minimum (-127)
    0x25, 0x7F,  //   logical maximum (127)
    0x75, 0x08,  //   report size (8)
    0x95, 0x03,  //   report count (3)
    0x81, 0x06,  //   input (data, variable, relative)
    0xC0,        // end collection
};

}  // namespace

std::string DeviceProfile::HidName() const {
    if (manufacturer.empty()) return product_name;
    return manufacturer + " " + product_name;
}

std::string DeviceProfile::Phys() const { return "usb-k5sim-" + std::to_string(number + 1) + "/input0"; }

// Zero-padded, because libudev lists devices sorted by path: this keeps the
// enumeration in the order of the device ids.
std::string DeviceProfile::SysfsName() const { return FormatUnsigned("usb-%04u", number); }

HidIdentity DeviceProfile::Hid() const { return {vendor, product, HidName(), Phys(), serial, descriptor}; }

DeviceProfile KeyProfile(unsigned number, std::uint16_t vendor, std::uint16_t product, std::string serial,
                         unsigned report_length) {
    if (serial.empty()) serial = FormatUnsigned("K5SIM%04u", number);
    return {number, vendor, product, 0x0100, "K5", "USB Key", std::move(serial), KeyDescriptor(report_length)};
}

DeviceProfile MouseProfile(unsigned number, std::uint16_t vendor, std::uint16_t product) {
    return {number, vendor, product, 0x0110, "", "USB Optical Mouse", "", kMouseDescriptor};
}

}  // namespace k5sim
