// The device flag: written under the write password, read without one, and
// reported set only for the value 0xE5.
#include "memory_fixture.h"
#include "vexlan.h"

namespace k5test {
namespace {

class DeviceFlagTest : public MemoryTest {
protected:
    std::uint8_t Flag() const { return Region("disable_flag").at(0); }
    void SetFlag(std::uint8_t flag) { sim_.WriteRegion(key_.id, "disable_flag", 0, {flag}); }
};

TEST_F(DeviceFlagTest, SetSendsTheFlagAsAOneByteBlockAtZero) {
    struct Case {
        const char* name;
        int (*set)(const char* path);
        // Any non-zero argument of SetDisableFlag, negative ones included, is sent as 0xE5 and
        // zero as 0x00. NT_SetDisableFlag sends its byte as given.
        std::uint8_t sent;
    } cases[] = {
        {"enable 1", [](const char* p) { return SetDisableFlag(1, kWritePassword.high, kWritePassword.low, p); }, 0xE5},
        {"enable -7", [](const char* p) { return SetDisableFlag(-7, kWritePassword.high, kWritePassword.low, p); }, 0xE5},
        {"enable 0", [](const char* p) { return SetDisableFlag(0, kWritePassword.high, kWritePassword.low, p); }, 0x00},
        {"raw 0x12", [](const char* p) { return NT_SetDisableFlag(0x12, kWritePassword.bytes.data(), p); }, 0x12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_.ClearLog(key_.id);
        // None of the cases sends 0x77, so the byte found afterwards must come from the call.
        SetFlag(0x77);
        ASSERT_EQ(c.set(path()), ErrNone);
        ASSERT_EQ(Sent().size(), 1u);
        // The groups are report id and code, address 0000, length 01 and the eight password bytes;
        // the flag byte follows.
        EXPECT_EQ(Sent()[0], Report(Concat(FromHex("0240 0000 01 A1A2A3A4A5A6A7A8"), {c.sent})));
        EXPECT_EQ(Flag(), c.sent);
    }
}

TEST_F(DeviceFlagTest, OnlyE5ReadsAsSet) {
    struct Case {
        std::uint8_t stored;
        std::uint32_t reported;
    } cases[] = {{0xE5, 1}, {0x00, 0}, {0x01, 0}, {0xE4, 0}, {0xFF, 0}};
    // 0xE4 is one bit away from 0xE5 and still reads as clear, as do 0x01 and 0xFF.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << int{c.stored});
        sim_.ClearLog(key_.id);
        SetFlag(c.stored);
        // Neither 0 nor 1, so both reported values have to be written by the call.
        std::uint32_t flag = 7;
        ASSERT_EQ(NT_GetDisableFlag(&flag, path()), ErrNone);
        EXPECT_EQ(flag, c.reported);
        flag = 7;
        ASSERT_EQ(GetDisableFlag(&flag, path()), ErrNone);
        EXPECT_EQ(flag, c.reported);
        ASSERT_EQ(Sent().size(), 2u);
        EXPECT_EQ(Sent()[0], Report(FromHex("0241")));
    }
}

TEST_F(DeviceFlagTest, FailedReadLeavesTheFlagClear) {
    SetFlag(0xE5);
    std::uint32_t flag = 7;
    // The first byte, 05, refuses the read, so the E5 behind it must not be reported as a set
    // flag.
    sim_.ScriptAnswer(key_.id, FromHex("05E5"), CmdGetDisableFlag);
    EXPECT_EQ(NT_GetDisableFlag(&flag, path()), ErrWriteRefused);
    // A failed read stores 0 over the caller's 7, so 0 alone does not prove the flag is clear; the
    // result code has to be checked.
    EXPECT_EQ(flag, 0u);

    flag = 7;
    sim_.InjectFault(key_.id, k5sim::SimClient::Fault::GetFails);
    EXPECT_EQ(NT_GetDisableFlag(&flag, path()), ErrReceive);
    EXPECT_EQ(flag, 0u);

    flag = 7;
    // A null path gives ErrOpen here, while the setters below answer it with ErrArgument. The flag
    // is cleared even so.
    EXPECT_EQ(NT_GetDisableFlag(&flag, nullptr), ErrOpen);
    EXPECT_EQ(flag, 0u);
}

TEST_F(DeviceFlagTest, RefusalsAndWrongPasswords) {
    SetFlag(0x00);
    ExpectRefusedBeforeSending({
        {"get, null flag", ErrArgument, NT_GetDisableFlag(nullptr, path())},
        {"set, null password", ErrArgument, NT_SetDisableFlag(0xE5, nullptr, path())},
        {"set, null path", ErrArgument, NT_SetDisableFlag(0xE5, kWritePassword.bytes.data(), nullptr)},
        {"pair set, null path", ErrArgument, SetDisableFlag(1, kWritePassword.high, kWritePassword.low, nullptr)},
    });

    // The read password does not permit the write. The flag started at 0x00, so an accepted call
    // would leave 0xE5 behind.
    EXPECT_EQ(SetDisableFlag(1, kReadPassword.high, kReadPassword.low, path()), ErrWriteRefused);
    EXPECT_EQ(SetDisableFlag(1, kWrongPassword.high, kWrongPassword.low, path()), ErrWriteRefused);
    EXPECT_EQ(Flag(), 0x00);
}

}  // namespace
}  // namespace k5test
