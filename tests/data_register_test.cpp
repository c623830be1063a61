// The data register through the shipped library: which write code reaches
// the key, the little-endian value forms, and the read that sends nothing.
#include <functional>

#include "vexlan.h"
#include "sim_fixture.h"

namespace k5test {
namespace {

using Fault = k5sim::SimClient::Fault;

// Result variables start at this value, which is none of the values the tests expect back, so a
// call that writes nothing cannot pass for one that stored a result.
constexpr int32_t kMark = 0x5A5A5A5A;

// Gives the tests direct access to the simulated key's memory, so the expected state never depends
// on the library's own read functions. Region access adds nothing to the exchange log, which is
// why SetRegister can follow ClearLog without upsetting the exact counts in the read test.
class DataRegisterTest : public SimTest {
protected:
    Bytes Register() const { return sim_.ReadRegion(key_.id, "data_register"); }
    std::uint8_t LastWriteCode() const { return sim_.ReadRegion(key_.id, "register_write_code").at(0); }
    void SetRegister(const Bytes& bytes) { sim_.WriteRegion(key_.id, "data_register", 0, bytes); }
};

TEST_F(DataRegisterTest, EachWriteSendsItsCodeAndFetchesNothing) {
    // Static, so that the lambdas below can name it without a capture. The four values differ, so
    // two swapped arguments would show in the request.
    static const unsigned char b[4] = {0x01, 0x02, 0x03, 0x04};
    struct Case {
        const char* name;
        std::function<int(const char*)> write;
        // Hex of the report id 02, the write code and the four data bytes. The low byte goes
        // first: 0x12345678 with code 0x03 becomes 02 03 78 56 34 12.
        const char* request;
        // Worked for code 0x04: bytes 01 02 03 04 are kept as FE FD FC FB, and the FFFFFFFF of -1
        // is kept as 00000000.
        const char* stored;  // the key keeps 0x04 and 0x0B writes inverted
    } cases[] = {
        {"sWrite 0x12345678", [](const char* p) { return sWrite(0x12345678, p); }, "020378563412", "78563412"},
        {"sWrite_2 -1", [](const char* p) { return sWrite_2(-1, p); }, "0204FFFFFFFF", "00000000"},
        {"WriteDword", [](const char* p) { const int32_t v = -2; return WriteDword(&v, p); }, "0203FEFFFFFF",
         "FEFFFFFF"},
        {"WriteDword_2", [](const char* p) { const int32_t v = 0x00FF00FF; return WriteDword_2(&v, p); },
         "0204FF00FF00", "00FF00FF"},
        {"NT_Write", [](const char* p) { return NT_Write(&b[0], &b[1], &b[2], &b[3], p); }, "020301020304",
         "01020304"},
        {"NT_Write_2", [](const char* p) { return NT_Write_2(&b[0], &b[1], &b[2], &b[3], p); }, "020401020304",
         "FEFDFCFB"},
        {"NT_Write_New", [](const char* p) { return NT_Write_New(&b[0], &b[1], &b[2], &b[3], p); },
         "020A01020304", "01020304"},
        {"NT_Write_2_New", [](const char* p) { return NT_Write_2_New(&b[0], &b[1], &b[2], &b[3], p); },
         "020B01020304", "FEFDFCFB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log grows across calls, so without this the exact counts below would hold for the
        // first case alone.
        sim_.ClearLog(key_.id);
        ASSERT_EQ(c.write(path()), ErrNone);
        const Bytes request = FromHex(c.request);
        EXPECT_EQ(sim_.Log(key_.id).size(), 1u) << "a write fetches no answer";
        EXPECT_EQ(Sent(), std::vector<Bytes>{Report(request)});
        // The stored bytes cannot tell 0x03 from 0x0A, or 0x04 from 0x0B, because each pair leaves
        // the same register content. The code the key recorded does.
        EXPECT_EQ(LastWriteCode(), request[1]);
        EXPECT_EQ(Register(), FromHex(c.stored));
    }
}

TEST_F(DataRegisterTest, ReadsAreOneGetAndNoRequest) {
    struct Case {
        const char* stored;
        // In "00000080" the 0x80 is the last and so the highest byte, which sets the sign bit and
        // gives INT32_MIN.
        int32_t value;
    } cases[] = {{"78563412", 0x12345678}, {"00000080", INT32_MIN}, {"FFFFFFFF", -1}, {"00000000", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        sim_.ClearLog(key_.id);
        SetRegister(FromHex(c.stored));
        int32_t value = kMark;
        ASSERT_EQ(ReadDword(&value, path()), ErrNone);
        EXPECT_EQ(value, c.value);
        // Marked again, so sRead has to store the value itself and cannot pass on what ReadDword
        // left behind.
        value = kMark;
        ASSERT_EQ(sRead(&value, path()), ErrNone);
        EXPECT_EQ(value, c.value);
        unsigned char b0 = 0, b1 = 0, b2 = 0, b3 = 0;
        ASSERT_EQ(NT_Read(&b0, &b1, &b2, &b3, path()), ErrNone);
        // The byte form keeps register order, so for "78563412" b0 is 0x78, the low byte of the
        // value that ReadDword gives.
        EXPECT_EQ((Bytes{b0, b1, b2, b3}), FromHex(c.stored));
        EXPECT_TRUE(Sent().empty());
        // One fetch for each of the three read calls, with nothing sent to ask for the data.
        EXPECT_EQ(Fetched().size(), 3u);
    }
}

TEST_F(DataRegisterTest, WriteThenReadGivesWhatTheKeyKept) {
    int32_t result = kMark;
    ASSERT_EQ(sWriteEx(0x01020304, &result, path()), ErrNone);
    EXPECT_EQ(result, 0x01020304);
    result = kMark;
    ASSERT_EQ(sWrite_2Ex(0x01020304, &result, path()), ErrNone);
    // The request carries 04 03 02 01, the key keeps the inverse FB FC FD FE, and reading that low
    // byte first gives 0xFEFDFCFB. The cast is needed because the literal is too large for int32_t
    // and would be unsigned.
    EXPECT_EQ(result, static_cast<int32_t>(0xFEFDFCFB));
    // The log is not cleared between the two calls, so this also checks their order.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{Report(FromHex("020304030201")), Report(FromHex("020404030201"))}));
    EXPECT_EQ(Fetched().size(), 2u);
}

TEST_F(DataRegisterTest, WriteThenReadStopsAtAFailedWriteAndFindsANullResultLate) {
    int32_t result = kMark;
    // The fault is used up by one call: the sWrite_2Ex below sends normally without any reset.
    sim_.InjectFault(key_.id, Fault::SendFails);
    EXPECT_EQ(sWriteEx(7, &result, path()), ErrSend);
    EXPECT_EQ(result, kMark);
    EXPECT_TRUE(sim_.Log(key_.id).empty()) << "no read after a failed write";

    // The null result is noticed only after the write has gone out, so ErrArgument here does not
    // mean that the key is unchanged. The request is in the log, while no fetch follows it.
    EXPECT_EQ(sWrite_2Ex(7, nullptr, path()), ErrArgument);
    EXPECT_EQ(Sent(), std::vector<Bytes>{Report(FromHex("020407000000"))});
    EXPECT_TRUE(Fetched().empty());

    // Here the write succeeds and only the read back fails. The caller gets ErrReceive and an
    // untouched result, yet the register already holds 9.
    sim_.InjectFault(key_.id, Fault::GetFails);
    EXPECT_EQ(sWriteEx(9, &result, path()), ErrReceive);
    EXPECT_EQ(result, kMark);
    EXPECT_EQ(Register(), FromHex("09000000"));
}

TEST_F(DataRegisterTest, NullArgumentsAreRefusedBeforeSending) {
    unsigned char b = 0;
    int32_t value = 0;
    // Every call runs while this table is being initialised, so the one log check after the loop
    // covers them all.
    struct Case {
        const char* name;
        int result;
    } cases[] = {
        {"NT_Read b0", NT_Read(nullptr, &b, &b, &b, path())},
        {"NT_Read b1", NT_Read(&b, nullptr, &b, &b, path())},
        {"NT_Read b2", NT_Read(&b, &b, nullptr, &b, path())},
        {"NT_Read b3", NT_Read(&b, &b, &b, nullptr, path())},
        {"NT_Read path", NT_Read(&b, &b, &b, &b, nullptr)},
        {"NT_Write b0", NT_Write(nullptr, &b, &b, &b, path())},
        {"NT_Write_2 b3", NT_Write_2(&b, &b, &b, nullptr, path())},
        {"NT_Write_New b1", NT_Write_New(&b, nullptr, &b, &b, path())},
        {"NT_Write_2_New path", NT_Write_2_New(&b, &b, &b, &b, nullptr)},
        {"ReadDword value", ReadDword(nullptr, path())},
        {"sRead path", sRead(&value, nullptr)},
        {"WriteDword value", WriteDword(nullptr, path())},
        {"WriteDword_2 path", WriteDword_2(&value, nullptr)},
        {"sWrite path", sWrite(1, nullptr)},
        {"sWrite_2 path", sWrite_2(1, nullptr)},
        {"sWriteEx path", sWriteEx(1, &value, nullptr)},
        {"sWrite_2Ex path", sWrite_2Ex(1, &value, nullptr)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, ErrArgument) << c.name;
    EXPECT_TRUE(sim_.Log(key_.id).empty());
}

TEST_F(DataRegisterTest, FailedReadsLeaveTheCallersValue) {
    SetRegister(FromHex("01020304"));
    const struct {
        Fault fault;
        int result;
    } faults[] = {{Fault::GetFails, ErrReceive}, {Fault::GetEmpty, ErrReceive}};
    for (const auto& f : faults) {
        int32_t value = kMark;
        // Each fault serves a single call, so it is injected again before NT_Read.
        sim_.InjectFault(key_.id, f.fault);
        EXPECT_EQ(ReadDword(&value, path()), f.result);
        EXPECT_EQ(value, kMark);
        unsigned char b0 = 0xEE, b1 = 0xEE, b2 = 0xEE, b3 = 0xEE;
        sim_.InjectFault(key_.id, f.fault);
        EXPECT_EQ(NT_Read(&b0, &b1, &b2, &b3, path()), f.result);
        EXPECT_EQ((Bytes{b0, b1, b2, b3}), Bytes(4, 0xEE));
    }
    sim_.InjectFault(key_.id, Fault::SendFails);
    EXPECT_EQ(sWrite(1, path()), ErrSend);
    // A failed send leaves the bytes that were set at the start of the test.
    EXPECT_EQ(Register(), FromHex("01020304"));

    // Keeps the former path for the calls made after the key is gone; those end in ErrOpen, not in
    // a send or receive error.
    const std::string unplugged = key_.path;
    sim_.Remove(key_.id);
    int32_t value = kMark;
    EXPECT_EQ(sRead(&value, unplugged.c_str()), ErrOpen);
    EXPECT_EQ(value, kMark);
    EXPECT_EQ(sWrite_2(1, unplugged.c_str()), ErrOpen);
}

}  // namespace
}  // namespace k5test
