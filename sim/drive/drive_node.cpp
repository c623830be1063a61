#include "drive/drive_node.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "drive/scsi_ioctl.h"

namespace k5sim {
namespace {

constexpr std::uint8_t kTestUnitReady = 0x00;
constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kModeSense6 = 0x1A;
constexpr std::uint8_t kVendorSend = 0xDD;
constexpr std::uint8_t kVendorReceive = 0xD1;
constexpr std::uint8_t kVendorMarker = 0xFE;
// The write-protect bit of MODE SENSE's device-specific parameter byte.
constexpr std::uint8_t kWriteProtectBit = 0x80;

constexpr std::uint8_t kGood = 0x00;
constexpr std::uint8_t kCheckCondition = 0x02;
// Sense keys and additional sense codes of the refusals.
constexpr std::uint8_t kIllegalRequest = 0x05;
constexpr std::uint8_t kAbortedCommand = 0x0B;
constexpr std::uint8_t kInvalidOperation = 0x20;

void Fill(std::span<std::uint8_t> field, const char* text) {
    std::fill(field.begin(), field.end(), 0);
    std::memcpy(field.data(), text, std::min(field.size(), std::strlen(text)));
}

DriveIdentity MakeIdentity(bool removable, const char* vendor, const char* product, const char* revision) {
    DriveIdentity identity;
    auto& inquiry = identity.inquiry;
    inquiry[1] = removable ? 0x80 : 0x00;
    inquiry[3] = 0x01;
    inquiry[4] = 0x1F;
    Fill(std::span(inquiry).subspan(8, 8), vendor);
    Fill(std::span(inquiry).subspan(16, 16), product);
    Fill(std::span(inquiry).subspan(32, 4), revision);
    // Mode data length 11, no write protection, one descriptor of 512-byte blocks.
    identity.mode_sense = {11, 0, 0x00, 8, 0, 0, 0, 0, 0, 0x00, 0x02, 0x00};
    return identity;
}

// The fixed-format sense of a refused command.
void Refuse(k5sim_scsi& request, std::uint8_t key, std::uint8_t code) {
    request.status = kCheckCondition;
    request.sense_length = 18;
    std::memset(request.sense, 0, sizeof request.sense);
    request.sense[0] = 0x70;
    request.sense[2] = key;
    request.sense[7] = 10;
    request.sense[12] = code;
    request.transfer_length = 0;
}

// The data-in answer of a command the disk answers itself.
void Answer(k5sim_scsi& request, std::span<const std::uint8_t> data, std::size_t allocation) {
    const std::size_t length = std::min({data.size(), allocation, std::size_t{request.transfer_length}});
    std::memcpy(request.data, data.data(), length);
    request.transfer_length = static_cast<unsigned>(length);
    request.status = kGood;
}

// The vendor commands' transfer lengths, low byte first.
std::size_t Length16(const std::uint8_t* at) { return at[0] | std::size_t{at[1]} << 8; }

}  // namespace

DriveIdentity KeyDriveIdentity() { return MakeIdentity(true, "Orbi.", "TallenMir,", "8.00"); }

DriveIdentity PlainDiskIdentity(bool removable) { return MakeIdentity(removable, "K5SIM", "Plain Disk", "1.00"); }

DriveNode::DriveNode(unsigned id, std::string name, std::vector<std::uint8_t> image, DriveIdentity identity,
                     std::shared_ptr<EmulatedKey> key)
    : DeviceNode(id, std::move(name)), image_(std::move(image)), identity_(identity), key_(std::move(key)) {}

IoctlReply DriveNode::Ioctl(const Caller& caller, unsigned int command, std::span<const std::uint8_t> in,
                            std::size_t out_size) {
    if (unplugged) return {-ENODEV, {}};
    if (command != K5SIM_IOC_SCSI || in.size() != sizeof(k5sim_scsi) || out_size != sizeof(k5sim_scsi)) {
        return {-ENOTTY, {}};
    }
    auto request = std::make_unique<k5sim_scsi>();
    std::memcpy(request.get(), in.data(), sizeof *request);
    request->transfer_length = std::min<unsigned>(request->transfer_length, K5SIM_SCSI_DATA_MAX);
    const std::uint8_t* cdb = request->cdb;
    const DriveIdentity identity = Identity();
    const bool vendor = key_ && cdb[1] == kVendorMarker;
    if (cdb[0] == kTestUnitReady) {
        request->status = kGood;
        request->transfer_length = 0;
    } else if (cdb[0] == kInquiry && request->direction == K5SIM_SCSI_FROM_DISK) {
        Answer(*request, identity.inquiry, std::size_t{cdb[3]} << 8 | cdb[4]);  // big-endian
    } else if (cdb[0] == kModeSense6 && request->direction == K5SIM_SCSI_FROM_DISK) {
        Answer(*request, identity.mode_sense, cdb[4]);
    } else if (vendor && cdb[0] == kVendorSend && request->direction == K5SIM_SCSI_TO_DISK) {
        const std::size_t length = std::min<std::size_t>(Length16(cdb + 3), request->transfer_length);
        const int taken = key_->DriveSend(caller, {request->data, length});
        if (taken < 0) return {taken, {}};
        if (static_cast<std::size_t>(taken) < length) {
            Refuse(*request, kAbortedCommand, 0);
        } else {
            request->status = kGood;
        }
    } else if (vendor && cdb[0] == kVendorReceive && request->direction == K5SIM_SCSI_FROM_DISK) {
        const std::size_t length = std::min<std::size_t>(Length16(cdb + 5), request->transfer_length);
        const int given = key_->DriveReceive(caller, {request->data, length});
        if (given < 0) return {given, {}};
        request->transfer_length = static_cast<unsigned>(given);
        request->status = kGood;
    } else {
        Refuse(*request, kIllegalRequest, kInvalidOperation);
    }
    IoctlReply reply{0, std::vector<std::uint8_t>(sizeof *request)};
    std::memcpy(reply.out.data(), request.get(), sizeof *request);
    return reply;
}

int DriveNode::OpenError(int flags) const {
    const bool for_writing = (flags & O_ACCMODE) != O_RDONLY;
    return for_writing && (Identity().mode_sense[2] & kWriteProtectBit) != 0 ? -EROFS : 0;
}

int DriveNode::Read(std::span<std::uint8_t> out, off_t offset) {
    if (unplugged) return -ENODEV;
    std::lock_guard lock(mutex_);
    if (offset < 0) return -EINVAL;
    const std::size_t from = std::min(image_.size(), static_cast<std::size_t>(offset));
    const std::size_t length = std::min(out.size(), image_.size() - from);
    std::memcpy(out.data(), image_.data() + from, length);
    return static_cast<int>(length);
}

int DriveNode::Write(const Caller&, std::span<const std::uint8_t> data, off_t offset) {
    if (unplugged) return -ENODEV;
    std::lock_guard lock(mutex_);
    if (offset < 0) return -EINVAL;
    if (static_cast<std::size_t>(offset) >= image_.size()) return data.empty() ? 0 : -ENOSPC;
    const std::size_t length = std::min(data.size(), image_.size() - static_cast<std::size_t>(offset));
    std::memcpy(image_.data() + offset, data.data(), length);
    return static_cast<int>(length);
}

DriveIdentity DriveNode::Identity() const {
    std::lock_guard lock(mutex_);
    return identity_;
}

void DriveNode::SetIdentity(const DriveIdentity& identity) {
    std::lock_guard lock(mutex_);
    identity_ = identity;
}

}  // namespace k5sim
