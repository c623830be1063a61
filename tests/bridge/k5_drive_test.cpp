// Key drives through real block nodes served by k5sim: the scan by drive
// letter, geometry and SCSI identity, the write-protect test, and device
// commands carried by the vendor SCSI commands of a key's drive.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "k5.h"
#include "sim_fixture.h"
#include "volumes.h"

namespace k5test {
namespace {

using namespace std::chrono_literals;
using DriveOptions = k5sim::SimClient::DriveOptions;
using Fault = k5sim::SimClient::Fault;

constexpr std::uint8_t kUnansweredCommand = 0x7F;

// Adds drives to the key that SimTest provides. The disk name fixes the letter that the tests then
// use: sda is C:, sdb is D:, sdc is E: and so on, while fd0 and fd1 are A: and B:.
class K5DriveTest : public SimTest {
protected:
    // A drive of the fixture's key, as disk `name`.
    k5sim::SimClient::Device KeyDrive(const std::string& name, unsigned clusters = 344, unsigned sectors = 1) {
        // The default of 344 clusters of one sector is a geometry the scan accepts, so a test
        // passes other numbers only when geometry is its subject.
        DriveOptions options;
        options.key = key_.id;
        options.name = name;
        options.clusters = clusters;
        options.cluster_sectors = sectors;
        return sim_.AddDrive(options);
    }

    k5sim::SimClient::Device PlainDisk(const std::string& name, bool removable) {
        // The key option stays unset, so the disk belongs to no key, whatever its geometry.
        DriveOptions options;
        options.name = name;
        options.removable = removable;
        return sim_.AddDrive(options);
    }

    // Clears the boot sector's signature through the block node.
    static void Unformat(const k5sim::SimClient::Device& drive) {
        // The signature is the last two bytes of the 512-byte boot sector, at offsets 510 and 511.
        // The rest of the volume stays as it was, so only the missing signature can make the scan
        // pass it over.
        const int fd = open(drive.path.c_str(), O_WRONLY | O_CLOEXEC);
        const unsigned char zeros[2] = {};
        ASSERT_EQ(pwrite(fd, zeros, 2, 510), 2);
        close(fd);
    }

    std::string Scanned(int index, int* result) {
        char path[K5::kPathBufferSize];
        // The filler makes an empty result meaningful: FindU must have written a NUL at the start,
        // since otherwise the text would begin with x. The strnlen below keeps the read inside the
        // buffer if no NUL was written.
        std::memset(path, 'x', sizeof path);
        *result = GlobalK5.FindU(index, path);
        return std::string(path, strnlen(path, sizeof path));
    }

    // The vendor commands the key saw over its drive.
    std::vector<k5sim::SimClient::LogEntry> DriveTraffic() {
        // Keeps the order of the log, so a test can rely on a request standing before its answer.
        // Entries with is_set true are requests to the key, the others are answers.
        std::vector<k5sim::SimClient::LogEntry> traffic;
        for (const auto& entry : sim_.Log(key_.id)) {
            if (entry.via_drive) traffic.push_back(entry);
        }
        return traffic;
    }
};

TEST_F(K5DriveTest, ScanGoesFromTheLastLetterToTheFirst) {
    PlainDisk("sda", false);  // C:, a fixed disk
    KeyDrive("sdb");          // D:
    KeyDrive("sdc");          // E:
    // Only the low 16 bits of the index count. 65536 is 0x10000 and acts as 0, 65537 acts as 1,
    // and -1 becomes 65535, far more than the two drives present. An index past the last match
    // gives ErrOpen and an empty path.
    const struct {
        int index;
        std::string path;
        int result;
    } cases[] = {
        {0, "\\\\.\\E:", ErrNone}, {1, "\\\\.\\D:", ErrNone}, {2, "", ErrOpen},
        {65536, "\\\\.\\E:", ErrNone}, {65537, "\\\\.\\D:", ErrNone}, {-1, "", ErrOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        int result = 1;
        EXPECT_EQ(Scanned(c.index, &result), c.path);
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(K5DriveTest, ScanPassesOverDrivesThatAreNoKeyDrives) {
    // Apart from the plain disk, each refused case changes one thing about a key drive that would
    // otherwise be found, so the result points at a single check. Drives on sde are expected as
    // G:.
    const struct {
        const char* name;
        std::function<void()> plug;
        bool found;
    } cases[] = {
        {"a key drive", [this] { KeyDrive("sde"); }, true},
        {"a key drive of 86 clusters", [this] { KeyDrive("sde", 86); }, true},
        {"as drive A", [this] { KeyDrive("fd0"); }, false},
        {"as drive B", [this] { KeyDrive("fd1"); }, false},
        {"344 clusters of 2 sectors", [this] { KeyDrive("sde", 344, 2); }, false},
        {"345 clusters", [this] { KeyDrive("sde", 345); }, false},
        {"INQUIRY differs in the last revision byte",
         [this] { sim_.SetDriveField(KeyDrive("sde").id, "inquiry", 35, {'1'}); }, false},
        {"a plain disk of a key drive's geometry", [this] { PlainDisk("sde", true); }, false},
        {"a volume that is no FAT volume", [this] { Unformat(KeyDrive("sde")); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.plug();
        int result = 1;
        EXPECT_EQ(Scanned(0, &result), c.found ? "\\\\.\\G:" : "");
        EXPECT_EQ(result, c.found ? ErrNone : ErrOpen);
        // Everything but the key itself is unplugged, so the next case can use the name sde again
        // and no earlier drive can be found in place of its own. The key must stay, since KeyDrive
        // ties each new drive to it.
        for (const auto& device : sim_.List()) {
            if (device.id != key_.id) sim_.Remove(device.id);
        }
    }
}

// Boot sectors made by hand, the cluster counts worked out by hand: the
// data sectors after the reserved ones, the FATs and the root directory, in
// whole clusters.
TEST_F(K5DriveTest, GeometryIsReadFromTheBootSector) {
    // The values follow the order of the boot sector fields written below. Where the 16-bit total
    // and FAT size are 0, the 32-bit pair holds the numbers. With signed_off false the sector goes
    // out without its signature.
    struct Sector {
        unsigned bytes_per_sector, sectors_per_cluster, reserved, fats, root_entries, total16, fat16, total32, fat32;
        bool signed_off = true;
    };
    // In the first case 353 - 9 leaves 344 clusters of one sector. In the second, 100000 - 32 -
    // 200 = 99768 sectors make 12471 clusters of 8. The last case has 9 sectors in total, all used
    // up before the data, so zero clusters counts as no geometry.
    const struct {
        const char* name;
        Sector sector;
        std::optional<k5::platform::DiskGeometry> geometry;
    } cases[] = {
        // 1 + 2 * 2 + 64 * 32 / 512 = 9 sectors before the data.
        {"a key drive's FAT12 volume", {512, 1, 1, 2, 64, 353, 2, 0, 0}, k5::platform::DiskGeometry{1, 344}},
        // (100000 - 32 - 2 * 100) / 8, the last 4 sectors no whole cluster.
        {"32-bit fields", {512, 8, 32, 2, 0, 0, 0, 100000, 100}, k5::platform::DiskGeometry{8, 12471}},
        // 10 root entries fill one sector: 100 - 1 - 1 - 1.
        {"a root directory in part of a sector", {2048, 1, 1, 1, 10, 100, 1, 0, 0}, k5::platform::DiskGeometry{1, 97}},
        {"no boot signature", {512, 1, 1, 2, 64, 353, 2, 0, 0, false}, std::nullopt},
        {"256-byte sectors", {256, 1, 1, 2, 64, 353, 2, 0, 0}, std::nullopt},
        {"768-byte sectors", {768, 1, 1, 2, 64, 353, 2, 0, 0}, std::nullopt},
        {"3 sectors a cluster", {512, 3, 1, 2, 64, 353, 2, 0, 0}, std::nullopt},
        {"no sectors a cluster", {512, 0, 1, 2, 64, 353, 2, 0, 0}, std::nullopt},
        {"no reserved sector", {512, 1, 0, 2, 64, 353, 2, 0, 0}, std::nullopt},
        {"no FAT", {512, 1, 1, 0, 64, 353, 2, 0, 0}, std::nullopt},
        {"no room for data", {512, 1, 1, 2, 64, 9, 2, 0, 0}, std::nullopt},
    };
    const auto drive = KeyDrive("sdc");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Sector& s = c.sector;
        unsigned char boot[512] = {0xEB, 0x3C, 0x90};
        // Boot sector fields are little-endian: 353 is 0x161 and is stored as 61 01.
        const auto put = [&boot](int at, unsigned value, int bytes) {
            for (int i = 0; i < bytes; ++i) boot[at + i] = static_cast<unsigned char>(value >> (8 * i));
        };
        put(11, s.bytes_per_sector, 2);
        put(13, s.sectors_per_cluster, 1);
        put(14, s.reserved, 2);
        put(16, s.fats, 1);
        put(17, s.root_entries, 2);
        put(19, s.total16, 2);
        put(22, s.fat16, 2);
        put(32, s.total32, 4);
        put(36, s.fat32, 4);
        // Stored low byte first, this gives 55 at offset 510 and AA at 511. The place is the same
        // for a volume with 2048-byte sectors.
        if (s.signed_off) put(510, 0xAA55, 2);
        const int fd = open(drive.path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_EQ(pwrite(fd, boot, sizeof boot, 0), static_cast<ssize_t>(sizeof boot));
        close(fd);
        const auto geometry = k5::platform::ReadDiskGeometry("E:");
        // This has to be an ASSERT: the comparisons below read c.geometry, which is empty for the
        // refused sectors.
        ASSERT_EQ(geometry.has_value(), c.geometry.has_value());
        if (geometry) {
            EXPECT_EQ(geometry->sectors_per_cluster, c.geometry->sectors_per_cluster);
            EXPECT_EQ(geometry->total_clusters, c.geometry->total_clusters);
        }
    }
}

TEST_F(K5DriveTest, IdentityIsTheWholeInquiryAnswer) {
    KeyDrive("sdc");
    PlainDisk("sdd", true);
    EXPECT_EQ(GlobalK5.IsKeyDrive("E:"), ErrNone);
    EXPECT_EQ(GlobalK5.IsKeyDrive("e:"), ErrNone);
    // F: is the plain disk and G: has no drive. The others fail by their form: the text must be a
    // letter and a colon and nothing more, so even the device path of the real key drive is
    // refused, though commands take that path.
    for (const char* drive : {"F:", "G:", "E", "EE:", "\\\\.\\E:", "12345678901234567890"}) {
        SCOPED_TRACE(drive);
        EXPECT_EQ(GlobalK5.IsKeyDrive(drive), ErrUDisk);
    }
}

TEST_F(K5DriveTest, WriteProtectIsTheHeaderByteExactly0x80) {
    const auto drive = KeyDrive("sdc");
    const struct {
        std::uint8_t header_byte;
        int flag;
    } cases[] = {{0x80, 1}, {0x00, 0}, {0x90, 0}, {0x7F, 0}};
    // The whole byte is compared, not its top bit. 0x90 has that bit set as well and still reads
    // as not protected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header_byte);
        sim_.SetDriveField(drive.id, "mode-sense", 2, {c.header_byte});
        // The start value 7 is neither answer, so a flag of 0 must have been written by the call.
        // The failure cases below use it the other way round, to show that the flag is left alone.
        int flag = 7;
        EXPECT_EQ(GlobalK5.IsUReadOnly(&flag, "E:"), ErrNone);
        EXPECT_EQ(flag, c.flag);
    }
    for (const char* drive_text : {"F:", "12345678901234567890"}) {
        SCOPED_TRACE(drive_text);
        int flag = 7;
        EXPECT_EQ(GlobalK5.IsUReadOnly(&flag, drive_text), ErrUDisk);
        EXPECT_EQ(flag, 7);
    }
}

// Linux's disk driver refuses to open a write-protected disk for writing;
// the key's write-protected drive is still found and still carries commands.
TEST_F(K5DriveTest, AWriteProtectedKeyDriveIsFoundAndCarriesCommands) {
    const auto drive = KeyDrive("sdc");
    sim_.SetDriveField(drive.id, "mode-sense", 2, {0x80});
    ASSERT_LT(open(drive.path.c_str(), O_RDWR | O_CLOEXEC), 0) << "the emulated disk opened for writing";
    ASSERT_EQ(errno, EROFS);

    EXPECT_EQ(GlobalK5.IsKeyDrive("E:"), ErrNone);
    int result = 1;
    EXPECT_EQ(Scanned(0, &result), "\\\\.\\E:");
    EXPECT_EQ(result, ErrNone);
    sim_.WriteRegion(key_.id, "data_register", 0, {1, 2, 3, 4});
    std::uint32_t value = 0;
    EXPECT_EQ(GlobalK5.sRead(&value, "\\\\.\\E:"), ErrNone);
    EXPECT_EQ(value, 0x04030201u);
    EXPECT_EQ(DriveTraffic().size(), 1u);
}

// The drive carries what the HID report carries, from the report-id
// position on: byte 0 (left 0) travels too, and nothing past the request.
TEST_F(K5DriveTest, CommandsTravelOverTheDrive) {
    KeyDrive("sdc");
    // The first two bytes are the status, low byte first: 34 12 is returned as 0x1234. The data
    // follows, and as the script ends after two data bytes, the third reads as 0 and replaces the
    // 9.
    sim_.ScriptAnswer(key_.id, {0x34, 0x12, 0xAA, 0xBB});
    const unsigned char payload[3] = {1, 2, 3};
    unsigned char data[3] = {9, 9, 9};
    EXPECT_EQ(GlobalK5.GetBufCarryData(0x1A5, payload, 3, data, 3, "\\\\.\\E:"), 0x1234);
    EXPECT_EQ(Bytes(data, data + 3), (Bytes{0xAA, 0xBB, 0}));
    const auto traffic = DriveTraffic();
    ASSERT_EQ(traffic.size(), 2u);
    EXPECT_TRUE(traffic[0].is_set);
    // Only the low byte of the command code travels, so 0x1A5 is sent as A5. The five bytes are
    // the leading 0, the code and the three payload bytes.
    EXPECT_EQ(traffic[0].report, (Bytes{0, 0xA5, 1, 2, 3}));
    EXPECT_FALSE(traffic[1].is_set);
    EXPECT_EQ(traffic[1].report, (Bytes{0x34, 0x12, 0xAA, 0xBB, 0}));
    EXPECT_EQ(sim_.Log(key_.id).size(), traffic.size()) << "a feature report crossed";
}

TEST_F(K5DriveTest, AnExchangeWithoutRequestOrAnswerSkipsThatStep) {
    KeyDrive("sdc");
    const char* drive = "\\\\.\\E:";
    sim_.WriteRegion(key_.id, "data_register", 0, {1, 2, 3, 4});
    unsigned char request[4] = {0, CmdRegisterWrite, 5, 6};
    unsigned char answer[4] = {};
    // A request length of 0 skips the send, and the key then answers from its data register.
    // OpenPath is called anew for each exchange, so the second does not rely on the first one's
    // handle.
    EXPECT_EQ(GlobalK5.Hanldetransfe(GlobalK5.OpenPath(drive), request, 0, answer, 4, drive), ErrNone);
    EXPECT_EQ(Bytes(answer, answer + 4), (Bytes{1, 2, 3, 4}));
    // The request length leaves out byte 0: length 3 sends four bytes, the leading 0 and the three
    // after it. An answer length of 0 skips the receive.
    EXPECT_EQ(GlobalK5.Hanldetransfe(GlobalK5.OpenPath(drive), request, 3, answer, 0, drive), ErrNone);
    const auto traffic = DriveTraffic();
    ASSERT_EQ(traffic.size(), 2u);
    EXPECT_FALSE(traffic[0].is_set);
    EXPECT_TRUE(traffic[1].is_set);
    EXPECT_EQ(traffic[1].report, (Bytes{0, CmdRegisterWrite, 5, 6}));
}

TEST_F(K5DriveTest, EveryFailureOverTheDriveIsErrSend) {
    KeyDrive("sdc");
    PlainDisk("sdd", true);
    // The expected count is 0 throughout: after a failed or short send no receive may follow, and
    // a receive that fails or times out leaves no entry in the log.
    const struct {
        const char* name;
        const char* path;
        std::vector<Fault> faults;
        std::size_t receives;
    } cases[] = {
        {"send fails", "\\\\.\\E:", {Fault::SendFails}, 0},
        {"send is short", "\\\\.\\E:", {Fault::SendShort}, 0},
        {"receive fails", "\\\\.\\E:", {Fault::GetFails}, 0},
        {"receive times out", "\\\\.\\E:", {Fault::GetTimesOut}, 0},
        {"a plain disk refuses vendor commands", "\\\\.\\F:", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log grows over the whole test, so without this the count of receives would include
        // those of earlier cases.
        sim_.ClearLog(key_.id);
        for (Fault fault : c.faults) sim_.InjectFault(key_.id, fault);
        unsigned char data[2] = {};
        EXPECT_EQ(GlobalK5.GetBufNoCarry(kUnansweredCommand, data, 2, c.path), ErrSend);
        std::size_t receives = 0;
        for (const auto& entry : DriveTraffic()) receives += !entry.is_set;
        EXPECT_EQ(receives, c.receives);
    }
    int len = 0;
    EXPECT_EQ(GlobalK5.GetTrashBufLen("\\\\.\\E:", &len), ErrSend);
    // ErrOpen is kept for a letter without a drive. Once the drive is open, whatever goes wrong
    // comes back as ErrSend.
    EXPECT_EQ(GlobalK5.GetTrashBufLen("\\\\.\\G:", &len), ErrOpen);
}

TEST_F(K5DriveTest, LockedFormsWaitForTheLock) {
    KeyDrive("sdc");
    auto holder = K5::AcquireDeviceLock();
    ASSERT_TRUE(holder);
    // launch::async forces a thread of its own. A deferred call would run only inside get() and
    // would never be seen waiting.
    auto scan = std::async(std::launch::async, [] {
        char path[K5::kPathBufferSize];
        return GlobalK5.FindU(0, path);
    });
    auto protect = std::async(std::launch::async, [] {
        int flag = 0;
        return GlobalK5.IsUReadOnly(&flag, "E:");
    });
    // Both calls were started before this wait, so its 300 ms serve for the second check too,
    // which only looks at the state.
    EXPECT_EQ(scan.wait_for(300ms), std::future_status::timeout);
    EXPECT_EQ(protect.wait_for(0ms), std::future_status::timeout);
    int flag = 7;
    EXPECT_EQ(GlobalK5.ReadWriteProtect(&flag, "E:"), ErrNone) << "the unlocked test needs no lock";
    // The lock must go before get() is called, as both threads are blocked on it and get() would
    // wait for them without end.
    holder->Release();
    EXPECT_EQ(scan.get(), ErrNone);
    EXPECT_EQ(protect.get(), ErrNone);
}

}  // namespace
}  // namespace k5test
