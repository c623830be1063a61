// The emulated disks on their own, no kernel involved: the FAT volume's boot
// sector, and a block node's answers to the SCSI commands carried to it.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "drive/drive_node.h"
#include "drive/fat_volume.h"
#include "drive/scsi_ioctl.h"
#include "k5_protocol.h"
#include "model/families/families.h"

namespace k5sim {
namespace {

constexpr std::uint8_t kEcho = 0x70;  // answers A0 and its request byte 2
const Caller kA{1, 100};

unsigned Little(const Bytes& image, std::size_t at, int bytes) {
    unsigned value = 0;
    for (int i = bytes; i-- > 0;) value = value << 8 | image[at + static_cast<std::size_t>(i)];
    return value;
}

TEST(FatVolumeTest, BootSectorDescribesTheAskedGeometry) {
    const struct {
        unsigned clusters, sectors;
        bool removable;
        const char* type;
    } cases[] = {{344, 1, true, "FAT12   "}, {86, 1, true, "FAT12   "}, {344, 2, false, "FAT12   "},
                 {5000, 4, false, "FAT16   "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clusters);
        const Bytes image = FatVolume(c.clusters, c.sectors, c.removable);
        ASSERT_EQ(image.size() % 512, 0u);
        EXPECT_EQ(Little(image, 11, 2), 512u);
        EXPECT_EQ(image[13], c.sectors);
        const unsigned total = Little(image, 19, 2) != 0 ? Little(image, 19, 2) : Little(image, 32, 4);
        EXPECT_EQ(total, image.size() / 512);
        const unsigned root = Little(image, 17, 2) * 32 / 512;
        const unsigned data = total - Little(image, 14, 2) - image[16] * Little(image, 22, 2) - root;
        EXPECT_EQ(data, c.clusters * c.sectors);
        EXPECT_EQ(image[21], c.removable ? 0xF0 : 0xF8);
        EXPECT_EQ(std::string(image.begin() + 54, image.begin() + 62), c.type);
        EXPECT_EQ(Little(image, 510, 2), 0xAA55u);
    }
    EXPECT_THROW(FatVolume(0, 1, true), std::invalid_argument);
    EXPECT_THROW(FatVolume(344, 3, true), std::invalid_argument);
    EXPECT_THROW(FatVolume(65525, 1, true), std::invalid_argument);
    EXPECT_THROW(FatVolume(65524, 128, true), std::invalid_argument);  // 4 GiB
}

class DriveNodeTest : public ::testing::Test {
protected:
    static std::shared_ptr<const CommandTable> Commands() {
        auto table = std::make_shared<CommandTable>();
        RegisterDataRegisterCommands(*table);
        table->On(kEcho, [](KeyState&, const Request& request) { return Bytes{0xA0, request.Byte(2)}; });
        return table;
    }

    // One SCSI command as the preload library carries it; the reply's
    // result, and the request as it came back.
    int Scsi(DriveNode& node, Bytes cdb, k5sim_scsi_direction direction, Bytes data, unsigned length,
             k5sim_scsi* answer) {
        auto request = std::make_unique<k5sim_scsi>();
        std::copy(cdb.begin(), cdb.end(), request->cdb);
        request->cdb_length = static_cast<unsigned char>(cdb.size());
        request->direction = static_cast<unsigned char>(direction);
        request->transfer_length = length;
        std::copy(data.begin(), data.end(), request->data);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(request.get());
        const IoctlReply reply = node.Ioctl(kA, K5SIM_IOC_SCSI, {bytes, sizeof *request}, sizeof *request);
        if (reply.result == 0) std::memcpy(answer, reply.out.data(), sizeof *answer);
        return reply.result;
    }

    Bytes DataOf(const k5sim_scsi& answer) { return Bytes(answer.data, answer.data + answer.transfer_length); }

    std::shared_ptr<EmulatedKey> key_ = std::make_shared<EmulatedKey>(Commands(), 1, 0);
    DriveNode key_drive_{7, "sdc", FatVolume(344, 1, true), KeyDriveIdentity(), key_};
    DriveNode plain_{8, "sdd", FatVolume(344, 1, true), PlainDiskIdentity(true), nullptr};
    k5sim_scsi answer_{};
};


TEST_F(DriveNodeTest, InquiryIsAKeyDrivesIdentityCutToTheAllocation) {
    const Bytes expected = {0x00, 0x80, 0x00, 0x01, 0x1F, 0x00, 0x00, 0x00, 'O', 'r', 'b', 'i',
                            '.',  0,    0,    0,    'T',  'a',  'l',  'l',  'e', 'n', 'M', 'i',
                            'r',  ',',  0,    0,    0,    0,    0,    0,    '8', '.', '0', '0'};
    ASSERT_EQ(Scsi(key_drive_, {0x12, 0, 0, 0, 36, 0}, K5SIM_SCSI_FROM_DISK, {}, 36, &answer_), 0);
    EXPECT_EQ(answer_.status, 0);
    EXPECT_EQ(DataOf(answer_), expected);
    ASSERT_EQ(Scsi(key_drive_, {0x12, 0, 0, 0, 5, 0}, K5SIM_SCSI_FROM_DISK, {}, 36, &answer_), 0);
    EXPECT_EQ(DataOf(answer_), Bytes(expected.begin(), expected.begin() + 5));
    ASSERT_EQ(Scsi(plain_, {0x12, 0, 0, 0, 36, 0}, K5SIM_SCSI_FROM_DISK, {}, 36, &answer_), 0);
    EXPECT_NE(DataOf(answer_), expected);
}

TEST_F(DriveNodeTest, ModeSenseCarriesTheSettableWriteProtectByte) {
    ASSERT_EQ(Scsi(key_drive_, {0x1A, 0, 0x3F, 0, 12, 0}, K5SIM_SCSI_FROM_DISK, {}, 12, &answer_), 0);
    ASSERT_EQ(answer_.transfer_length, 12u);
    EXPECT_EQ(answer_.data[0], 11);  // the mode data length
    EXPECT_EQ(answer_.data[2], 0x00);
    DriveIdentity identity = key_drive_.Identity();
    identity.mode_sense[2] = 0x80;
    key_drive_.SetIdentity(identity);
    ASSERT_EQ(Scsi(key_drive_, {0x1A, 0, 0x3F, 0, 12, 0}, K5SIM_SCSI_FROM_DISK, {}, 12, &answer_), 0);
    EXPECT_EQ(answer_.data[2], 0x80);
}

// Linux's disk driver tests the bit alone, not the whole byte.
TEST_F(DriveNodeTest, AWriteProtectedDiskOpensForReadingOnly) {
    const struct {
        std::uint8_t header_byte;
        int flags;
        int error;
    } cases[] = {
        {0x00, O_RDWR, 0},      {0x00, O_WRONLY, 0},      {0x00, O_RDONLY, 0},
        {0x80, O_RDWR, -EROFS}, {0x80, O_WRONLY, -EROFS}, {0x80, O_RDONLY, 0},
        {0x90, O_RDWR, -EROFS}, {0x7F, O_RDWR, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.header_byte} << " flags " << c.flags);
        DriveIdentity identity = key_drive_.Identity();
        identity.mode_sense[2] = c.header_byte;
        key_drive_.SetIdentity(identity);
        EXPECT_EQ(key_drive_.OpenError(c.flags), c.error);
    }
}

TEST_F(DriveNodeTest, VendorCommandsReachTheKeyAsItsReportsDo) {
    // Send: 0xDD 0xFE, the length low byte first; receive: 0xD1 0xFE at bytes 5 and 6.
    ASSERT_EQ(Scsi(key_drive_, {0xDD, 0xFE, 0, 3, 0}, K5SIM_SCSI_TO_DISK, {0, kEcho, 0x42}, 3, &answer_), 0);
    EXPECT_EQ(answer_.status, 0);
    ASSERT_EQ(Scsi(key_drive_, {0xD1, 0xFE, 0, 0, 0, 4, 0}, K5SIM_SCSI_FROM_DISK, {}, 4, &answer_), 0);
    EXPECT_EQ(answer_.status, 0);
    EXPECT_EQ(DataOf(answer_), (Bytes{0xA0, 0x42, 0, 0}));
    const auto log = key_->Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].direction, Direction::DriveSend);
    EXPECT_EQ(log[0].report, (Bytes{0, kEcho, 0x42}));
    EXPECT_EQ(log[1].direction, Direction::DriveReceive);

    // The key's faults apply: a failed send fails the call.
    key_->InjectFault(Fault::SendFails);
    EXPECT_EQ(Scsi(key_drive_, {0xDD, 0xFE, 0, 3, 0}, K5SIM_SCSI_TO_DISK, {0, kEcho, 1}, 3, &answer_), -EIO);
    key_->InjectFault(Fault::SendShort);
    ASSERT_EQ(Scsi(key_drive_, {0xDD, 0xFE, 0, 3, 0}, K5SIM_SCSI_TO_DISK, {0, kEcho, 1}, 3, &answer_), 0);
    EXPECT_EQ(answer_.status, 0x02);
}

TEST_F(DriveNodeTest, CommandsItDoesNotServeEndInCheckCondition) {
    const struct {
        const char* name;
        DriveNode& node;
        Bytes cdb;
        k5sim_scsi_direction direction;
    } cases[] = {
        {"vendor send to a plain disk", plain_, {0xDD, 0xFE, 0, 2, 0}, K5SIM_SCSI_TO_DISK},
        {"vendor receive from a plain disk", plain_, {0xD1, 0xFE, 0, 0, 0, 2, 0}, K5SIM_SCSI_FROM_DISK},
        {"vendor send without its marker", key_drive_, {0xDD, 0x00, 0, 2, 0}, K5SIM_SCSI_TO_DISK},
        {"an operation no disk here knows", key_drive_, {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, K5SIM_SCSI_FROM_DISK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Scsi(c.node, c.cdb, c.direction, {0, 1}, 2, &answer_), 0);
        EXPECT_EQ(answer_.status, 0x02);
        EXPECT_EQ(answer_.sense[2], 0x05);  // illegal request
        EXPECT_EQ(answer_.sense[12], 0x20);
    }
    EXPECT_TRUE(key_->Log().empty());
}

TEST_F(DriveNodeTest, OtherCallsAndAnUnpluggedDisk) {
    EXPECT_EQ(key_drive_.Ioctl(kA, 0x5401, {}, 0).result, -ENOTTY);
    Bytes sector(512);
    EXPECT_EQ(key_drive_.Read(sector, 0), 512);
    EXPECT_EQ(sector[510], 0x55);
    EXPECT_EQ(key_drive_.Read(sector, static_cast<off_t>(key_drive_.Size()) - 100), 100);
    EXPECT_EQ(key_drive_.Write(kA, Bytes(4, 0xAB), 1024), 4);
    EXPECT_EQ(key_drive_.Read(sector, 1024), 512);
    EXPECT_EQ(sector[3], 0xAB);
    EXPECT_EQ(key_drive_.Write(kA, Bytes(4, 0), static_cast<off_t>(key_drive_.Size())), -ENOSPC);
    key_drive_.Unplug();
    EXPECT_EQ(key_drive_.Read(sector, 0), -ENODEV);
    EXPECT_EQ(Scsi(key_drive_, {0x12, 0, 0, 0, 36, 0}, K5SIM_SCSI_FROM_DISK, {}, 36, &answer_), -ENODEV);
}

}  // namespace
}  // namespace k5sim
