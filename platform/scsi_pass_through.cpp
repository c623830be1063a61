#include "scsi_pass_through.h"

#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>

namespace k5::platform {
namespace {

// sg's driver status that only says sense data came back.
constexpr unsigned kDriverSense = 0x08;
constexpr std::size_t kLongestCommand = 16;

std::optional<std::uint8_t> PassThrough(const DeviceFile& disk, std::span<const std::uint8_t> command,
                                        int direction, std::uint8_t* data, std::size_t length) {
    if (command.empty() || command.size() > kLongestCommand) return std::nullopt;
    std::array<std::uint8_t, kLongestCommand> block{};
    std::copy(command.begin(), command.end(), block.begin());
    std::array<std::uint8_t, kScsiSenseBytes> sense{};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = length == 0 ? SG_DXFER_NONE : direction;
    io.cmd_len = static_cast<unsigned char>(command.size());
    io.cmdp = block.data();
    io.dxfer_len = static_cast<unsigned>(length);
    io.dxferp = data;
    io.mx_sb_len = static_cast<unsigned char>(sense.size());
    io.sbp = sense.data();
    io.timeout = kScsiTimeoutSeconds * 1000;
    if (ioctl(disk.fd(), SG_IO, &io) < 0) return std::nullopt;
    if (io.host_status != 0 || (io.driver_status & ~kDriverSense) != 0) return std::nullopt;
    return io.status;
}

}  // namespace

// The disk only reads the data of a send.
std::optional<std::uint8_t> ScsiSend(const DeviceFile& disk, std::span<const std::uint8_t> command,
                                     std::span<const std::uint8_t> data) {
    return PassThrough(disk, command, SG_DXFER_TO_DEV, const_cast<std::uint8_t*>(data.data()), data.size());
}

std::optional<std::uint8_t> ScsiReceive(const DeviceFile& disk, std::span<const std::uint8_t> command,
                                        std::span<std::uint8_t> data) {
    return PassThrough(disk, command, SG_DXFER_FROM_DEV, data.data(), data.size());
}

}  // namespace k5::platform
