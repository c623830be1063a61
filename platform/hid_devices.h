// The HID class as the bridge sees it on Linux: the present HID interfaces
// are the nodes of the hidraw class in sysfs, and each interface's path is
// its /dev/hidrawN node. Attributes, capabilities and feature reports are
// the hidraw ioctls on an open node.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device_file.h"

namespace k5::platform {

// What the HID layer needs of the system at start: the class directory the
// interface list is read from, and the hidraw driver that answers the ioctls.
bool HidInterfaceListAvailable();
bool HidDriverAvailable();

// "/dev/hidrawN" for every node of the class, in the order of N.
std::vector<std::string> HidInterfacePaths();

struct HidAttributes {
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
};
std::optional<HidAttributes> ReadHidAttributes(const DeviceFile& device);

// The longest feature report's length, report id byte included, from the
// node's report descriptor; empty when the descriptor cannot be read or parsed.
std::optional<int> ReadFeatureReportByteLength(const DeviceFile& device);

// TimedOut is the driver's ETIMEDOUT, the one failure the bridge tells apart.
enum class ReportTransfer { Done, TimedOut, Failed };

// The whole buffer, byte 0 the report id. A send the driver takes only in
// part has failed.
ReportTransfer SetFeatureReport(const DeviceFile& device, std::span<std::uint8_t> report);
// Into the whole buffer, whose byte 0 holds the wanted report id. However
// many bytes the driver gives, the get has succeeded.
ReportTransfer GetFeatureReport(const DeviceFile& device, std::span<std::uint8_t> report);

}  // namespace k5::platform
