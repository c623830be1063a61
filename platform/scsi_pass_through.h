// SCSI pass-through on an open disk node: one command block, its data in
// one direction, a 100 s time-out and room for 24 sense bytes, by SG_IO.
// On a real machine the kernel lets a user without CAP_SYS_RAWIO send only
// commands it knows to be harmless (INQUIRY and MODE SENSE are among them);
// vendor operation codes need the capability.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "device_file.h"

namespace k5::platform {

constexpr unsigned kScsiTimeoutSeconds = 100;
constexpr unsigned kScsiSenseBytes = 24;

// The command's SCSI status (0 is good); empty when it could not be carried
// out: the call failed, or the host or driver reports an error of its own.
// ScsiSend carries data to the disk, ScsiReceive from it.
std::optional<std::uint8_t> ScsiSend(const DeviceFile& disk, std::span<const std::uint8_t> command,
                                     std::span<const std::uint8_t> data);
std::optional<std::uint8_t> ScsiReceive(const DeviceFile& disk, std::span<const std::uint8_t> command,
                                        std::span<std::uint8_t> data);

}  // namespace k5::platform
