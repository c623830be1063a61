// Reads what the bridge needs of a HID report descriptor: the length of the
// longest feature report, as the HID class driver of the system the bridge
// was first written for reports it in its capabilities.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace k5::platform {

// The bytes of the longest feature report, its report id byte included (a
// descriptor without report ids still counts that byte, as report id 0); 0
// when the descriptor declares no feature report. Empty for a descriptor
// that is cut off inside an item or pops a state it never pushed.
std::optional<int> FeatureReportByteLength(std::span<const std::uint8_t> descriptor);

}  // namespace k5::platform
