// One emulated disk's block node: its volume image, read and written at an
// offset, and its answers to SCSI commands (K5SIM_IOC_SCSI): INQUIRY and
// MODE SENSE(6) from its own settable data, and, on a key's drive, the
// vendor send (0xDD) and receive (0xD1) carried to the key, which serves them
// with the same command families as its feature reports.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hidraw/device_node.h"
#include "model/emulated_key.h"

namespace k5sim {

struct DriveIdentity {
    std::array<std::uint8_t, 36> inquiry{};     // the standard INQUIRY data
    std::array<std::uint8_t, 12> mode_sense{};  // MODE SENSE(6): header and one block descriptor
};

// A key drive's identity: the INQUIRY data keys answer, not write-protected.
DriveIdentity KeyDriveIdentity();
// A plain disk's: another vendor and product, removable or not.
DriveIdentity PlainDiskIdentity(bool removable);

class DriveNode : public DeviceNode {
public:
    // `key` is null for a plain disk, which refuses the vendor commands.
    DriveNode(unsigned id, std::string name, std::vector<std::uint8_t> image, DriveIdentity identity,
              std::shared_ptr<EmulatedKey> key);

    std::uint64_t Size() const override { return image_.size(); }
    bool Seekable() const override { return true; }
    // A write-protected disk (MODE SENSE's device-specific byte with bit 7
    // set) cannot be opened for writing: EROFS, as Linux's SCSI disk driver
    // answers.
    int OpenError(int flags) const override;
    IoctlReply Ioctl(const Caller& caller, unsigned int command, std::span<const std::uint8_t> in,
                     std::size_t out_size) override;
    int Read(std::span<std::uint8_t> out, off_t offset) override;
    int Write(const Caller& caller, std::span<const std::uint8_t> data, off_t offset) override;

    DriveIdentity Identity() const;
    void SetIdentity(const DriveIdentity& identity);
    const std::shared_ptr<EmulatedKey>& key() const { return key_; }

private:
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> image_;
    DriveIdentity identity_;
    const std::shared_ptr<EmulatedKey> key_;
};

}  // namespace k5sim
