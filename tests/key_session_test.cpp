// Key open and close and the guarded storage through the shipped library:
// the request layouts, the refusals made before anything is sent, the key's
// password rules, and password changes.
#include <cstring>

#include "memory_fixture.h"
#include "vexlan.h"

namespace k5test {
namespace {

// The emulated key's factory values.
constexpr const char* kKeyPassword = "0123456789ABCDEF";
// A Password holds the two hex halves the calls take and, in bytes, the 8 bytes expected on the
// wire, high half first: "55555555" and "66666666" give 55 55 55 55 66 66 66 66.
const Password kStorageRead{"55555555", "66666666", FromHex("5555555566666666")};
const Password kStorageWrite{"77777777", "88888888", FromHex("7777777788888888")};

// These statuses come from the key, so a call that returns one has sent its request; the library's
// own refusals return Err codes instead.
constexpr int kWrongStatus = 1;     // the key's status word for a wrong password
constexpr int kCannotServe = 2;     // ... for an address or count it cannot serve
constexpr int kStorageSize = 4096;

// The helpers go straight to the emulator's memory regions, past the library and the key's
// passwords, so a test can set a starting state or check a result without relying on the call
// under test.
class KeySessionTest : public MemoryTest {
protected:
    std::uint8_t KeyOpen() const { return Region("key_open").at(0); }
    Bytes Storage(std::size_t from, std::size_t count) const { return Slice(Region("eprom"), from, count); }
    void SetStorage(std::size_t from, const Bytes& bytes) { sim_.WriteRegion(key_.id, "eprom", from, bytes); }
};

// Digits are taken in pairs, a character that is no hex digit counts as 0, and missing bytes are
// 0: "012" gives 01 and seven zero bytes, and "zz23..." starts with 00 23.
TEST_F(KeySessionTest, OpenSendsTheBytesTheTextSpells) {
    const struct {
        const char* text;
        const char* sent;  // the 8 password bytes
        int result;
    } cases[] = {
        {"0123456789ABCDEF", "0123456789ABCDEF", ErrNone},
        {"0123456789abcdef", "0123456789ABCDEF", ErrNone},
        {"012", "0100000000000000", kWrongStatus},  // the odd last digit is ignored
        {"zz23456789ABCDEF", "0023456789ABCDEF", kWrongStatus},
        {"", "0000000000000000", kWrongStatus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (auto open : {NT_OpenKey, OpenKey}) {
            sim_.ClearLog(key_.id);
            // The row before may have left the key open, and that stale 1 would pass for a
            // successful open.
            sim_.WriteRegion(key_.id, "key_open", 0, {0});
            EXPECT_EQ(open(c.text, path()), c.result);
            ASSERT_EQ(Sent().size(), 1u);
            EXPECT_EQ(Sent()[0], Report(FromHex(std::string("0287") + c.sent)));
            EXPECT_EQ(KeyOpen(), c.result == ErrNone ? 1 : 0);
        }
    }
}

TEST_F(KeySessionTest, CloseSendsTheCodeAlone) {
    ASSERT_EQ(OpenKey(kKeyPassword, path()), ErrNone);
    // Without this check a key that never opened would satisfy the expected 0 after the close.
    ASSERT_EQ(KeyOpen(), 1);
    EXPECT_EQ(CloseKey(path()), ErrNone);
    EXPECT_EQ(KeyOpen(), 0);
    EXPECT_EQ(Sent().back(), Report(FromHex("0288")));
}

// The calls run while the list is built, before ExpectRefusedBeforeSending starts, so the helper
// gets finished results. The row with 17 characters and no path fixes the order of the checks:
// length comes before path.
TEST_F(KeySessionTest, RefusalsSendNothing) {
    // Large enough for the 255-byte row. A write report has 15 bytes before its data (id, code,
    // four of address, count, eight of password), and 15 + 242 = 257 fills it, so a 243rd byte has
    // no room.
    unsigned char buffer[256] = {};
    ExpectRefusedBeforeSending({
        {"open, 17 characters", ErrKeyTooLong, NT_OpenKey("0123456789ABCDEF0", path())},
        {"open alias, 17 characters", ErrKeyTooLong, OpenKey("0123456789ABCDEF0", path())},
        {"open, 17 characters and no path", ErrKeyTooLong, NT_OpenKey("0123456789ABCDEF0", nullptr)},
        {"open, null text", ErrArgument, NT_OpenKey(nullptr, path())},
        {"open, null path", ErrArgument, NT_OpenKey(kKeyPassword, nullptr)},
        {"close, null path", ErrArgument, CloseKey(nullptr)},
        {"write, null src", ErrArgument, WriteEprom(nullptr, 0, 1, kStorageWrite.high, kStorageWrite.low, path())},
        {"write, 243 bytes", ErrArgument, WriteEprom(buffer, 0, 243, kStorageWrite.high, kStorageWrite.low, path())},
        {"write, 255 bytes", ErrArgument, WriteEprom(buffer, 0, 255, kStorageWrite.high, kStorageWrite.low, path())},
        {"write, null path", ErrArgument, WriteEprom(buffer, 0, 1, kStorageWrite.high, kStorageWrite.low, nullptr)},
        {"read, null dst", ErrArgument, ReadEprom(nullptr, 0, 1, kStorageRead.high, kStorageRead.low, path())},
        {"read, null path", ErrArgument, ReadEprom(buffer, 0, 1, kStorageRead.high, kStorageRead.low, nullptr)},
        {"set password, null path", ErrArgument, NT_SetPwd_28K(0, "1", "2", "3", "4", nullptr)},
        {"new read password, null path", ErrArgument, NewSetReadPassword("1", "2", "3", "4", nullptr)},
        {"new write password, null path", ErrArgument, NewSetWritePassword("1", "2", "3", "4", nullptr)},
    });
}

// The address travels as four bytes, low byte first, and the library leaves its range to the key:
// -1 goes out as FF FF FF FF and comes back as status 2. A count of 0 is sent too and succeeds.
TEST_F(KeySessionTest, StorageRequestLayouts) {
    const Bytes data = Pattern(242);
    const struct {
        const char* name;
        int address;
        int n;
        const char* head;  // from the report id to the password
        int result;
    } writes[] = {
        {"nothing", 0, 0, "028D 00000000 00", ErrNone},
        {"a whole report", 16, 242, "028D 10000000 F2", ErrNone},
        {"address -1", -1, 1, "028D FFFFFFFF 01", kCannotServe},
        {"address 0x1234", 0x1234, 1, "028D 34120000 01", kCannotServe},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        sim_.ClearLog(key_.id);
        EXPECT_EQ(WriteEprom(data.data(), w.address, static_cast<unsigned char>(w.n), kStorageWrite.high,
                             kStorageWrite.low, path()),
                  w.result);
        ASSERT_EQ(Sent().size(), 1u);
        const Bytes sent = Concat(FromHex(w.head), Concat(kStorageWrite.bytes, Slice(data, 0, w.n)));
        EXPECT_EQ(Sent()[0], Report(sent));
    }
    EXPECT_EQ(Storage(16, 242), data);

    // One byte more than the read asks for, so a copy that runs on shows in out[255]. A read
    // request carries no data, so its count may reach 255 where a write stops at 242.
    Bytes out(256, kUntouched);
    sim_.ClearLog(key_.id);
    ASSERT_EQ(ReadEprom(out.data(), 3000, 255, kStorageRead.high, kStorageRead.low, path()), ErrNone);
    EXPECT_EQ(Slice(out, 0, 255), Storage(3000, 255));
    EXPECT_EQ(out[255], kUntouched) << "copied past n";
    // 3000 is 0x0BB8, which goes out as B8 0B 00 00.
    EXPECT_EQ(Sent().at(0), Report(Concat(FromHex("028E B80B0000 FF"), kStorageRead.bytes)));
}

// The write password also allows reading, while the read password does not allow writing. Reads
// use address 100 and writes address 200, so a successful write cannot change what the read is
// compared with.
TEST_F(KeySessionTest, StoragePasswordRules) {
    SetStorage(100, Pattern(8, 0x30));
    const Bytes data = Pattern(8, 0x90);
    Bytes out(8, kUntouched);
    const struct {
        const char* name;
        const Password& password;
        int write_result;
        int read_result;
    } cases[] = {
        {"write password", kStorageWrite, ErrNone, ErrNone},
        {"read password", kStorageRead, kWrongStatus, ErrNone},
        {"the user memory's password", kWritePassword, kWrongStatus, kWrongStatus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole region is kept, so a refused write that lands at some other address is noticed
        // too.
        const Bytes before = Region("eprom");
        const int written = WriteEprom(data.data(), 200, 8, c.password.high, c.password.low, path());
        EXPECT_EQ(written, c.write_result);
        if (written != ErrNone) {
            EXPECT_EQ(Region("eprom"), before);
        }
        // Bytes left from the row before would look like a copy made by a refused read.
        std::fill(out.begin(), out.end(), kUntouched);
        EXPECT_EQ(ReadEprom(out.data(), 100, 8, c.password.high, c.password.low, path()), c.read_result);
        EXPECT_EQ(out, c.read_result == ErrNone ? Storage(100, 8) : Bytes(8, kUntouched));
    }
    EXPECT_EQ(Storage(200, 8), data);

    // A null half counts as 0: the key then needs a write password of zeros.
    sim_.WriteRegion(key_.id, "eprom_passwords", 8, Bytes(8, 0));
    // The region holds the read password in bytes 0 to 7 and the write password in bytes 8 to 15,
    // so the zeros at offset 8 replace the write password alone.
    EXPECT_EQ(WriteEprom(data.data(), 300, 8, nullptr, nullptr, path()), ErrNone);
    // The password starts at offset 7, after the id, the code, four address bytes and the count.
    EXPECT_EQ(Slice(Sent().back(), 7, 8), Bytes(8, 0));
    EXPECT_EQ(Storage(300, 8), data);
}

// Writes step by 242 and reads by 255, so reads cross the borders between written pieces: 4096 is
// 16 x 242 + 224, and also 16 x 255 + 16.
TEST_F(KeySessionTest, WholeStorageRoundTrips) {
    const Bytes data = Pattern(kStorageSize, 3);
    for (int at = 0; at < kStorageSize; at += 242) {
        // The last piece is cut to what is left, or it would run past the end of data and of the
        // storage.
        const int n = std::min(242, kStorageSize - at);
        ASSERT_EQ(WriteEprom(data.data() + at, at, static_cast<unsigned char>(n), kStorageWrite.high,
                             kStorageWrite.low, path()),
                  ErrNone);
    }
    // Looking at the key's memory before reading back tells a fault in writing from one in
    // reading.
    EXPECT_EQ(Region("eprom"), data);
    Bytes out(kStorageSize, kUntouched);
    for (int at = 0; at < kStorageSize; at += 255) {
        const int n = std::min(255, kStorageSize - at);
        ASSERT_EQ(ReadEprom(out.data() + at, at, static_cast<unsigned char>(n), kStorageRead.high, kStorageRead.low,
                            path()),
                  ErrNone);
    }
    EXPECT_EQ(out, data);
}

// An answer starts with a signed status of two bytes, low byte first: 05 00 is 5 and FE FF is -2.
// Both come back as the result, and the data behind the 5 is not copied.
TEST_F(KeySessionTest, FailedReadsLeaveDstUntouched) {
    Bytes out(8, kUntouched);
    sim_.ScriptAnswer(key_.id, FromHex("0500 0102030405060708"), CmdReadEprom);
    EXPECT_EQ(ReadEprom(out.data(), 0, 8, kStorageRead.high, kStorageRead.low, path()), 5);
    sim_.ScriptAnswer(key_.id, FromHex("FEFF"), CmdReadEprom);
    EXPECT_EQ(ReadEprom(out.data(), 0, 8, kStorageRead.high, kStorageRead.low, path()), -2);
    sim_.InjectFault(key_.id, k5sim::SimClient::Fault::GetFails);
    EXPECT_EQ(ReadEprom(out.data(), 0, 8, kStorageRead.high, kStorageRead.low, path()), ErrReceive);
    // One check covers the three failed reads, since out is not refilled between them.
    EXPECT_EQ(out, Bytes(8, kUntouched));
    sim_.InjectFault(key_.id, k5sim::SimClient::Fault::SendFails);
    EXPECT_EQ(WriteEprom(out.data(), 0, 8, kStorageWrite.high, kStorageWrite.low, path()), ErrSend);
}

TEST_F(KeySessionTest, PasswordChangesTakeEffectAtTheNextExchange) {
    const struct {
        const char* name;
        // Lambdas without captures convert to this pointer type, so the calls with a fixed
        // selector share the table with the plain functions. Selector 5 goes out as 1, the write
        // password.
        int (*change)(const char*, const char*, const char*, const char*, const char*);
        std::uint8_t selector;
    } changes[] = {
        {"NewSetReadPassword", NewSetReadPassword, 0},
        {"NewSetWritePassword", NewSetWritePassword, 1},
        {"selector 5", [](const char* a, const char* b, const char* c, const char* d,
                          const char* p) { return NT_SetPwd_28K(5, a, b, c, d, p); }, 1},
        {"selector 0", [](const char* a, const char* b, const char* c, const char* d,
                          const char* p) { return NT_SetPwd_28K(0, a, b, c, d, p); }, 0},
    };
    const Password fresh{"0A1B2C3D", "4e5f6a7b", FromHex("0A0608EAD8690A36")};
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        const Password& old_password = c.selector == 0 ? kStorageRead : kStorageWrite;
        // A row leaves its new password in the key; unless both are put back, a later row would
        // fail on its old password.
        sim_.WriteRegion(key_.id, "eprom_passwords", 0, Concat(kStorageRead.bytes, kStorageWrite.bytes));
        sim_.ClearLog(key_.id);
        ASSERT_EQ(c.change(old_password.high, old_password.low, fresh.high, fresh.low, path()), ErrNone);
        EXPECT_EQ(Sent().at(0), Report(Concat(FromHex("028F"), Concat({c.selector}, Concat(old_password.bytes,
                                                                                            fresh.bytes)))));
        // The selector picks the half of the region: 0 means bytes 0 to 7, 1 means bytes 8 to 15.
        EXPECT_EQ(Slice(Region("eprom_passwords"), c.selector * 8u, 8), fresh.bytes);

        unsigned char byte = 0;
        // The read password is tried with a read and the write password with a write, because the
        // write password would also let a read through.
        const int with_old = c.selector == 0
                                 ? ReadEprom(&byte, 0, 1, old_password.high, old_password.low, path())
                                 : WriteEprom(&byte, 0, 1, old_password.high, old_password.low, path());
        const int with_new = c.selector == 0 ? ReadEprom(&byte, 0, 1, fresh.high, fresh.low, path())
                                             : WriteEprom(&byte, 0, 1, fresh.high, fresh.low, path());
        EXPECT_EQ(with_old, kWrongStatus);
        EXPECT_EQ(with_new, ErrNone);
    }
    // The old password must be right, and a null half counts as 0.
    EXPECT_EQ(NewSetReadPassword(kWrongPassword.high, kWrongPassword.low, "1", "2", path()), kWrongStatus);
    sim_.ClearLog(key_.id);
    // The last row left the fresh read password in the key, so an old password of eight zero bytes
    // does not match.
    EXPECT_EQ(NewSetReadPassword(nullptr, nullptr, nullptr, nullptr, path()), kWrongStatus);
    EXPECT_EQ(Sent().at(0), Report(FromHex("028F 00 0000000000000000 0000000000000000")));
}

}  // namespace
}  // namespace k5test
