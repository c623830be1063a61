// The bridge's data-register operations: the four write codes and the read
// on the wire, the value forms' byte order, and the write and read back of
// the Ex forms under one hold of the lock.
#include "operation_fixture.h"

namespace k5test {
namespace {

using Fault = k5sim::SimClient::Fault;

// Tests reach the emulated key by two ways: k5_ calls go through the bridge under test, while
// SetRegister and Register touch the key's memory region directly. A read can so be checked
// without relying on the bridge's own write.
class K5RegisterTest : public SimTest {
protected:
    void SetRegister(const Bytes& bytes) { sim_.WriteRegion(key_.id, "data_register", 0, bytes); }
    Bytes Register() const { return sim_.ReadRegion(key_.id, "data_register"); }

    const K5& k5_ = GlobalK5;
};

TEST_F(K5RegisterTest, WritesSendTheValueLittleEndianAndFetchNothing) {
    EXPECT_EQ(k5_.sWrite(0x12345678, path()), ErrNone);
    // -1 has all 32 bits set, so FFFFFFFF on the wire shows that a negative int goes out as its
    // plain bit pattern.
    EXPECT_EQ(k5_.sWrite_2(-1, path()), ErrNone);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{Report(FromHex("02 03 78563412")), Report(FromHex("02 04 FFFFFFFF"))}));
    EXPECT_TRUE(Fetched().empty());
}

TEST_F(K5RegisterTest, ReadIsOneGetWithoutRequest) {
    // The second value has only its top bit set: the last byte, 80, must land in bits 24 to 31 and
    // give 0x80000000.
    const struct {
        Bytes bytes;
        std::uint32_t value;
    } cases[] = {{FromHex("78563412"), 0x12345678}, {FromHex("00000080"), 0x80000000}};
    for (const auto& c : cases) {
        SetRegister(c.bytes);
        std::uint32_t value = 0;
        EXPECT_EQ(k5_.sRead(&value, path()), ErrNone);
        EXPECT_EQ(value, c.value);
    }
    EXPECT_TRUE(Sent().empty());
    // The log is not cleared between the cases, so two reads leave two fetches, one for each.
    EXPECT_EQ(Fetched().size(), 2u);
}

TEST_F(K5RegisterTest, FailedReadGivesZero) {
    // The register holds a nonzero value and the variable starts as 0xEEEEEEEE, so a zero
    // afterwards can come neither from the key nor from the caller: sRead wrote it on failure.
    SetRegister(FromHex("01020304"));
    sim_.InjectFault(key_.id, Fault::GetFails);
    std::uint32_t value = 0xEEEEEEEE;
    EXPECT_EQ(k5_.sRead(&value, path()), ErrReceive);
    EXPECT_EQ(value, 0u);
}

// The emulated key stores 0x03 and 0x0A as sent and 0x04 and 0x0B inverted,
// so the value read back tells which code reached it.
TEST_F(K5RegisterTest, WriteThenReadForms) {
    const struct {
        const char* name;
        std::function<int(int, std::uint32_t*)> form;
        std::uint8_t code;
        std::uint32_t read_back;
    } cases[] = {
        {"sWriteEx", [&](int v, std::uint32_t* r) { return k5_.sWriteEx(v, r, path()); }, 0x03, 0x01020304},
        {"sWrite_2Ex", [&](int v, std::uint32_t* r) { return k5_.sWrite_2Ex(v, r, path()); }, 0x04, ~0x01020304u},
        {"sWriteEx_New", [&](int v, std::uint32_t* r) { return k5_.sWriteEx_New(v, r, path()); }, 0x0A, 0x01020304},
        {"sWrite_2Ex_New", [&](int v, std::uint32_t* r) { return k5_.sWrite_2Ex_New(v, r, path()); }, 0x0B, ~0x01020304u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the requests of earlier forms would still be in the log, and the checks for
        // exactly one request and one fetch would fail from the second form on.
        sim_.ClearLog(key_.id);
        std::uint32_t result = 0;
        EXPECT_EQ(c.form(0x01020304, &result), ErrNone);
        EXPECT_EQ(result, c.read_back);
        EXPECT_EQ(Sent(), std::vector<Bytes>{Report({0x02, c.code, 0x04, 0x03, 0x02, 0x01})});
        EXPECT_EQ(Fetched().size(), 1u);
    }
}

TEST_F(K5RegisterTest, FailedWriteMakesNoRead) {
    sim_.InjectFault(key_.id, Fault::SendFails);
    std::uint32_t result = 0xEEEEEEEE;
    EXPECT_EQ(k5_.sWriteEx_New(5, &result, path()), ErrSend);
    // A failed send leaves the caller's variable as it was, unlike a failed sRead, which sets it
    // to zero. Callers of the Ex forms must go by the return code.
    EXPECT_EQ(result, 0xEEEEEEEEu);
    EXPECT_TRUE(sim_.Log(key_.id).empty());
}

TEST_F(K5RegisterTest, WriteAndReadBackShareOneHoldOfTheLock) {
    std::uint32_t result = 0;
    int value = 0;
    // The 2 matches the one request and one fetch of a write with read back; the lock has to cover
    // both, or another caller's write could slip in between and be read back instead.
    ExpectCallsUnbroken(sim_, key_, 20, 2, [&] { return k5_.sWrite_2Ex(++value, &result, path()); });
}

TEST_F(K5RegisterTest, EveryOperationWaitsForTheLock) {
    std::uint32_t value = 0;
    const NamedCall calls[] = {
        {"sRead", [&] { return k5_.sRead(&value, path()); }},
        {"sWrite", [&] { return k5_.sWrite(1, path()); }},
        {"sWrite_2", [&] { return k5_.sWrite_2(1, path()); }},
        {"sWriteEx", [&] { return k5_.sWriteEx(1, &value, path()); }},
        {"sWrite_2Ex", [&] { return k5_.sWrite_2Ex(1, &value, path()); }},
        {"sWriteEx_New", [&] { return k5_.sWriteEx_New(1, &value, path()); }},
        {"sWrite_2Ex_New", [&] { return k5_.sWrite_2Ex_New(1, &value, path()); }},
    };
    for (const auto& c : calls) ExpectWaitsForTheLock(c);
}

TEST_F(K5RegisterTest, OperationsOverTheKeysDrive) {
    std::uint32_t value = 0;
    // Over the drive the data begins with a 00 byte ahead of the command code, where the reports
    // above begin with 02. The last number in each row is the answer's length: 4 for the forms
    // that read a value, 0 for the plain write.
    ExpectOverTheDrive(sim_, key_, {
        {"sWrite", [&](const char* d) { return k5_.sWrite(0x12345678, d); }, FromHex("0003 78563412"), 0},
        {"sRead", [&](const char* d) { return k5_.sRead(&value, d); }, {}, 4},
        {"sWrite_2Ex_New", [&](const char* d) { return k5_.sWrite_2Ex_New(0x01020304, &value, d); },
         FromHex("000B 04030201"), 4},
    });
    // Both reading calls share this variable. The inverted value, 0xFEFDFCFB, can only stem from
    // the 0x0B write, since the first write stored 0x12345678 unchanged.
    EXPECT_EQ(value, ~0x01020304u);
}

}  // namespace
}  // namespace k5test
