// The SCSI commands of the drive transport and the key-drive tests as the
// disk receives them: every SG_IO of the bridge is caught here, before the
// emulated disk sees it, and its command block, direction, lengths,
// time-out and sense room are compared with bytes written out by hand.
// The answers are hand-made too, so the key drive's identity is checked
// against its published bytes rather than against the emulated disk's.
#include <dlfcn.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "device_file.h"
#include "k5.h"
#include "sim_fixture.h"

namespace k5test {
namespace {

// Holds copies, not pointers, because the buffers named in an sg_io_hdr_t belong to the caller and
// need not outlive the ioctl. The defaulted comparison covers each field, so a wrong time-out or
// sense room fails a test just as a wrong command byte does.
struct SeenCommand {
    Bytes cdb;
    int direction = 0;
    unsigned length = 0;
    unsigned timeout_ms = 0;
    unsigned sense_room = 0;
    Bytes data_out;

    bool operator==(const SeenCommand&) const = default;
};

// GoogleTest prints values through this operator, so a failed comparison shows the commands in hex
// instead of raw object bytes.
std::ostream& operator<<(std::ostream& out, const SeenCommand& c) {
    return out << "cdb " << UpperHex(c.cdb) << " direction " << c.direction << " length " << c.length
               << " timeout " << c.timeout_ms << " sense " << c.sense_room << " out " << UpperHex(c.data_out);
}

// What the catching ioctl does while a test has armed it.
struct Disk {
    // Guards the fields below. Code in this file takes it before touching them, since the ioctl
    // may run on another thread than the test that arms it.
    std::mutex mutex;
    bool armed = false;
    std::vector<SeenCommand> seen;
    Bytes answer;             // data-in bytes, as many as fit
    unsigned char status = 0; // the SCSI status of every command
} disk;

bool Armed() {
    std::lock_guard lock(disk.mutex);
    return disk.armed;
}

// Stands in for the disk: it records the command, fills the caller's buffer and reports the
// status. The return value stays 0 even for a bad status, as SG_IO itself does, so the bridge can
// learn of a refusal only from the header's status field.
int Catch(sg_io_hdr_t* io) {
    std::lock_guard lock(disk.mutex);
    SeenCommand seen{Bytes(io->cmdp, io->cmdp + io->cmd_len), io->dxfer_direction, io->dxfer_len, io->timeout,
                     io->mx_sb_len, {}};
    auto* data = static_cast<unsigned char*>(io->dxferp);
    if (io->dxfer_direction == SG_DXFER_TO_DEV) seen.data_out.assign(data, data + io->dxfer_len);
    if (io->dxfer_direction == SG_DXFER_FROM_DEV) {
        // The smaller of the two lengths is copied. An answer longer than the buffer is cut, and a
        // shorter one leaves the end of the caller's buffer as it was, which is how the tests
        // imitate an answer cut short.
        std::memcpy(data, disk.answer.data(), std::min<std::size_t>(disk.answer.size(), io->dxfer_len));
    }
    disk.seen.push_back(seen);
    io->status = disk.status;
    // Transport errors are ruled out here, so the SCSI status alone decides whether the bridge
    // accepts a command.
    io->host_status = 0;
    io->driver_status = 0;
    return 0;
}

}  // namespace
}  // namespace k5test

// Every ioctl of this program passes here first; all but an armed SG_IO go
// on to the next definition (the emulated disk's, then the system's).
extern "C" int ioctl(int fd, unsigned long request, ...) __THROW {
    va_list arguments;
    va_start(arguments, request);
    // ioctl takes at most one argument after the request, and it is passed on as a pointer-sized
    // value whatever the request is.
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    // Armed has released the mutex by the time Catch takes it. Holding it across both would
    // deadlock, because a std::mutex cannot be locked twice by the same thread.
    if (request == SG_IO && k5test::Armed()) return k5test::Catch(static_cast<sg_io_hdr_t*>(argument));
    using Ioctl = int (*)(int, unsigned long, ...);
    // RTLD_NEXT searches the objects loaded after this one; calling ioctl by name would only come
    // back here. The static makes the lookup happen once, and its initialization is safe with
    // several threads.
    static const auto next = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    return next(fd, request, argument);
}

namespace k5test {
namespace {

// In milliseconds, the unit of the header's timeout field, so 100 seconds.
constexpr unsigned kTimeoutMs = 100000;
constexpr unsigned kSenseRoom = 24;

// The published INQUIRY data of a key's drive.
const Bytes kKeyDriveInquiry = {
    0x00, 0x80, 0x00, 0x01, 0x1F, 0x00, 0x00, 0x00,                                      //
    0x4F, 0x72, 0x62, 0x69, 0x2E, 0x00, 0x00, 0x00,                                      // "Orbi."
    0x54, 0x61, 0x6C, 0x6C, 0x65, 0x6E, 0x4D, 0x69, 0x72, 0x2C, 0x00, 0x00, 0x00, 0x00,  // "TallenMir,"
    0x00, 0x00,                                                                          //
    0x38, 0x2E, 0x30, 0x30,                                                              // "8.00"
};

class K5ScsiWireTest : public SimTest {
protected:
    // Arming comes last, so an SG_IO issued while the base class sets up or the drive is added
    // still goes on to the emulated disk.
    void SetUp() override {
        SimTest::SetUp();
        // Drive E names a disk that opens; what it answers is made here.
        k5sim::SimClient::DriveOptions options;
        options.name = "sdc";
        sim_.AddDrive(options);
        Arm(Bytes{}, 0);
    }
    void TearDown() override {
        std::lock_guard lock(disk.mutex);
        // The disk object outlives each test, so it is handed back disarmed and empty; otherwise
        // later tests of the same program would have their SG_IO calls caught too.
        disk.armed = false;
        disk.seen.clear();
        SimTest::TearDown();
    }

    // Arming also forgets the commands seen so far, so Seen afterwards returns just those sent
    // since the latest Arm.
    static void Arm(Bytes answer, unsigned char status) {
        std::lock_guard lock(disk.mutex);
        disk.armed = true;
        disk.seen.clear();
        disk.answer = std::move(answer);
        disk.status = status;
    }
    static std::vector<SeenCommand> Seen() {
        std::lock_guard lock(disk.mutex);
        return disk.seen;
    }

    static SeenCommand Send(Bytes cdb, Bytes data) {
        // Read before data is moved into the result, because a moved-from vector no longer has a
        // dependable size.
        const auto length = static_cast<unsigned>(data.size());
        return {std::move(cdb), SG_DXFER_TO_DEV, length, kTimeoutMs, kSenseRoom, std::move(data)};
    }
    static SeenCommand Receive(Bytes cdb, unsigned length) {
        return {std::move(cdb), SG_DXFER_FROM_DEV, length, kTimeoutMs, kSenseRoom, {}};
    }
};

// Byte i holds i + 1, so a block sent from the wrong offset shows up. The values wrap: with 0x123
// bytes, index 255 holds 0x00 and index 256 holds 0x01.
Bytes Counting(std::size_t n) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    return bytes;
}

TEST_F(K5ScsiWireTest, VendorCommandsOfTheDriveTransport) {
    const Bytes request = Counting(0x123);
    // Lengths stand low byte first, in bytes 3 and 4 of the sending block and in bytes 5 and 6 of
    // the receiving one: 0x123 becomes 23 01 and 0x102 becomes 02 01. The send length counts byte
    // 0 of the request, so a length of 1 means there is nothing beyond that byte and the send is
    // skipped.
    const struct {
        const char* name;
        int send_length;
        int answer_length;
        std::vector<SeenCommand> commands;
    } cases[] = {
        {"send and receive", 5, 4,
         {Send({0xDD, 0xFE, 0x00, 0x05, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5}),
          Receive({0xD1, 0xFE, 0x00, 0x00, 0x00, 0x04, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 4)}},
        {"lengths above a byte", 0x123, 0x102,
         {Send({0xDD, 0xFE, 0x00, 0x23, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, request),
          Receive({0xD1, 0xFE, 0x00, 0x00, 0x00, 0x02, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x102)}},
        {"byte 0 alone is not sent", 1, 2,
         {Receive({0xD1, 0xFE, 0x00, 0x00, 0x00, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2)}},
        {"no answer asked for", 2, 0, {Send({0xDD, 0xFE, 0x00, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2})}},
        {"neither", 0, 0, {}},
    };
    // ScsiTransfer needs an open handle, but the armed ioctl answers without looking at the
    // descriptor, so any file that opens will do.
    const auto handle = k5::platform::DeviceFile::OpenReadWrite("/dev/null");
    ASSERT_TRUE(handle.valid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes answer = {0xA1, 0xA2, 0xA3, 0xA4};
        Arm(answer, 0);
        // At least one byte, so that data() points at real storage even in the cases that ask for
        // no answer.
        Bytes got(std::max(c.answer_length, 1), 0xEE);
        EXPECT_TRUE(GlobalK5.ScsiTransfer(handle, request.data(), c.send_length, got.data(), c.answer_length));
        EXPECT_EQ(Seen(), c.commands);
        // Only the first case asks for exactly the four bytes the disk gives; the others ask for
        // more or fewer, so a comparison of the whole buffer would not fit them.
        if (c.answer_length == 4) {
            EXPECT_EQ(got, answer);
        }
    }
}

TEST_F(K5ScsiWireTest, AStatusOtherThanGoodFailsTheExchange) {
    const Bytes request = Counting(3);
    unsigned char answer[2] = {0xEE, 0xEE};
    const auto handle = k5::platform::DeviceFile::OpenReadWrite("/dev/null");
    Arm({0x11, 0x22}, 0x02);  // CHECK CONDITION
    EXPECT_FALSE(GlobalK5.ScsiTransfer(handle, request.data(), 3, answer, 2));
    EXPECT_EQ(Seen().size(), 1u) << "a refused send must skip the receive";
    // A send length of 1 skips the send, so this time the receive itself meets the bad status.
    // Catch still copies 11 22 into the buffer it is given, so the EE bytes left in answer show
    // that the bridge receives into a buffer of its own and copies only after a good status.
    EXPECT_FALSE(GlobalK5.ScsiTransfer(handle, request.data(), 1, answer, 2));
    EXPECT_EQ(Bytes(answer, answer + 2), (Bytes{0xEE, 0xEE})) << "a refused receive hands nothing on";
}

TEST_F(K5ScsiWireTest, InquiryAndTheKeyDrivesIdentity) {
    // 0x24 is 36, the size of the published identity. The same count must appear in the command
    // block and as the transfer length.
    const SeenCommand inquiry = Receive({0x12, 0x00, 0x00, 0x00, 0x24, 0x00}, 36);
    struct Case {
        const char* name;
        Bytes answer;
        unsigned char status;
        int result;
    };
    // The second row pairs the right bytes with a bad status, so matching data alone must not be
    // enough. The third gives 35 of the 36 bytes, which leaves the last one as the bridge's own
    // buffer had it.
    std::vector<Case> cases = {
        {"the published identity", kKeyDriveInquiry, 0, ErrNone},
        {"the identity, but the status is not good", kKeyDriveInquiry, 0x02, ErrUDisk},
        {"an answer cut short", Bytes(kKeyDriveInquiry.begin(), kKeyDriveInquiry.end() - 1), 0, ErrUDisk},
    };
    // The positions cover header bytes, the first and last character of each text, and zero bytes
    // after the texts: 8 and 12 bound "Orbi.", 13 is the zero behind it, 32 and 35 bound the
    // revision. Flipping the lowest bit is the smallest change, such as 4F to 4E at position 8.
    for (std::size_t i : {0u, 1u, 3u, 4u, 8u, 12u, 13u, 16u, 25u, 26u, 31u, 32u, 35u}) {
        Bytes changed = kKeyDriveInquiry;
        changed[i] ^= 0x01;
        cases.push_back({"one byte differs", changed, 0, ErrUDisk});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ": " << UpperHex(c.answer));
        Arm(c.answer, c.status);
        EXPECT_EQ(GlobalK5.IsKeyDrive("E:"), c.result);
        // One inquiry is expected whatever the outcome, so a refusal or a wrong identity must not
        // lead to a retry or a further command.
        EXPECT_EQ(Seen(), std::vector<SeenCommand>{inquiry});
    }
}

TEST_F(K5ScsiWireTest, ModeSenseAndTheWriteProtectByte) {
    const SeenCommand mode_sense = Receive({0x1A, 0x00, 0x3F, 0x00, 0x0C, 0x00}, 12);
    // The flag is 1 only when the byte is exactly 0x80. 0x90 and 0x81 have the top bit set as well
    // and still give 0, so replacing the comparison with a bit mask would break these rows. In the
    // last row the status is bad and the flag keeps its 7.
    const struct {
        std::uint8_t device_specific;
        unsigned char status;
        int result;
        int flag;
    } cases[] = {
        {0x80, 0, ErrNone, 1}, {0x00, 0, ErrNone, 0}, {0x90, 0, ErrNone, 0},
        {0x81, 0, ErrNone, 0}, {0x80, 0x02, ErrUDisk, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.device_specific} << " status " << int{c.status});
        // The device-specific byte is the third of the MODE SENSE(6) header. The answer has 12
        // bytes, as many as the command asks for.
        Arm({0x0B, 0x00, c.device_specific, 0x08, 0, 0, 0, 0, 0, 0x00, 0x02, 0x00}, c.status);
        int flag = 7;
        EXPECT_EQ(GlobalK5.ReadWriteProtect(&flag, "E:"), c.result);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(Seen(), std::vector<SeenCommand>{mode_sense});
    }
}

}  // namespace
}  // namespace k5test
