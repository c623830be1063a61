// The bridge's identity, version, reset and setting operations on the wire,
// against the emulated key's regions and hand-made answers.
#include <cstring>
#include <string>

#include "memory_fixture.h"
#include "operation_fixture.h"

namespace k5test {
namespace {

using Fault = k5sim::SimClient::Fault;

// A path with no device behind it, so that opening fails and the operation ends with ErrOpen
// before anything is sent.
constexpr const char* kNoKey = "/dev/hidraw-none";
// Fills text buffers before a call, so that the end of the written text and the untouched bytes
// after it can be told apart.
constexpr char kUntouchedText = 'x';

// Tests prepare the emulated key by writing its named regions or by scripting an answer. They then
// check the values returned and the reports that went out, and for setters also the region
// afterwards.
class K5IdentityTest : public SimTest {
protected:
    void SetRegion(const std::string& name, const Bytes& bytes) { sim_.WriteRegion(key_.id, name, 0, bytes); }
    Bytes Region(const std::string& name) const { return sim_.ReadRegion(key_.id, name); }

    const K5& k5_ = GlobalK5;
};

TEST_F(K5IdentityTest, VersionsAreTheirAnswerBytes) {
    // Three different values, so that an operation reading with another one's command would return
    // a wrong number.
    SetRegion("version", {0x41});
    SetRegion("version_ex", {0x42});
    SetRegion("function_version", {0xC3});
    std::uint32_t version = 0, version_ex = 0, function_version = 0;
    EXPECT_EQ(k5_.NT_GetVersion(&version, path()), ErrNone);
    EXPECT_EQ(k5_.NT_GetVersionEx(&version_ex, path()), ErrNone);
    EXPECT_EQ(k5_.GetFuncVer(&function_version, path()), ErrNone);
    EXPECT_EQ(version, 0x41u);
    EXPECT_EQ(version_ex, 0x42u);
    EXPECT_EQ(function_version, 0xC3u);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{Report(FromHex("0201")),
                                          Report(FromHex("0205")),
                                          Report(FromHex("028C"))}));
}

// The version byte is written before the status is judged.
TEST_F(K5IdentityTest, FunctionVersionStatusBecomesResult) {
    // A status other than 0 is returned as the byte minus 256: 0x05 gives 5 - 256 = -251 and 0xFF
    // gives -1. Only 0 becomes ErrNone.
    const struct {
        Bytes answer;
        int result;
    } cases[] = {{{0x05, 0x09}, -251}, {{0x01, 0x07}, -255}, {{0xFF, 0x07}, -1}, {{0x00, 0x07}, ErrNone}};
    for (const auto& c : cases) {
        SCOPED_TRACE(UpperHex(c.answer));
        sim_.ScriptAnswer(key_.id, c.answer);
        // All four bytes are preset, so the comparison also shows that the single version byte
        // replaces the whole word and not just its low byte.
        std::uint32_t version = 0xEEEEEEEE;
        EXPECT_EQ(k5_.GetFuncVer(&version, path()), c.result);
        EXPECT_EQ(version, c.answer[1]);
    }
}

TEST_F(K5IdentityTest, IdWordsAreBigEndian) {
    // The first four answer bytes make id1 and the next four id2. The second case would give
    // 0x01000000 for id1 if the bytes were taken in the other order.
    const struct {
        Bytes answer;
        std::uint32_t id1, id2;
    } cases[] = {
        {FromHex("12345678 9ABCDEF0"), 0x12345678, 0x9ABCDEF0},
        {FromHex("00000001 FFFFFFFF"), 1, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        sim_.ScriptAnswer(key_.id, c.answer);
        std::uint32_t id1 = 0, id2 = 0;
        EXPECT_EQ(k5_.GetID(&id1, &id2, path()), ErrNone);
        EXPECT_EQ(id1, c.id1);
        EXPECT_EQ(id2, c.id2);
    }
    EXPECT_EQ(Sent().back(), Report(FromHex("0202")));
}

TEST_F(K5IdentityTest, FailedReadsWriteNoValue) {
    // With this fault the request gets out but its answer does not come back, which is ErrReceive.
    // The two calls below fail earlier, at the open. In both situations the caller's variables
    // must keep their old values.
    sim_.InjectFault(key_.id, Fault::GetFails);
    std::uint32_t version = 0xEEEEEEEE;
    EXPECT_EQ(k5_.NT_GetVersion(&version, path()), ErrReceive);
    std::uint32_t id1 = 0xEEEEEEEE, id2 = 0xEEEEEEEE;
    EXPECT_EQ(k5_.GetID(&id1, &id2, kNoKey), ErrOpen);
    EXPECT_EQ(k5_.GetFuncVer(&version, kNoKey), ErrOpen);
    EXPECT_EQ(version, 0xEEEEEEEEu);
    EXPECT_EQ(id1, 0xEEEEEEEEu);
    EXPECT_EQ(id2, 0xEEEEEEEEu);
}

TEST_F(K5IdentityTest, ChipIdText) {
    const Bytes chip_id = FromHex("00112233445566778899AABBCCDDEEFF");
    SetRegion("chip_id", chip_id);
    char out[40];
    std::memset(out, kUntouchedText, sizeof out);
    EXPECT_EQ(k5_.GetChipID(out, path()), ErrNone);
    EXPECT_STREQ(out, UpperHex(chip_id).c_str());
    // The bridge hands the code alone; the byte after it is zero all the same.
    EXPECT_EQ(Sent(), std::vector<Bytes>{Report(FromHex("0253"))});
}

// After a failure the text is still written: 32 zero digits.
TEST_F(K5IdentityTest, ChipIdTextAfterFailures) {
    const std::string zeros(32, '0');
    char out[40];
    std::memset(out, kUntouchedText, sizeof out);
    EXPECT_EQ(k5_.GetChipID(out, kNoKey), ErrOpen);
    EXPECT_STREQ(out, zeros.c_str());

    // With the lock set, the key itself refuses the read. This failure comes after the exchange,
    // unlike the open failure above, and yet leaves the same text.
    SetRegion("identity_lock", {1});
    // Needed because the buffer already holds 32 zeros from the first failure, which would let
    // this check pass without any write.
    std::memset(out, kUntouchedText, sizeof out);
    EXPECT_EQ(k5_.GetChipID(out, path()), ErrSM2Status);
    EXPECT_STREQ(out, zeros.c_str());
    // The 32 digits take indexes 0 to 31 and the NUL index 32, so this is the first byte past the
    // text.
    EXPECT_EQ(out[33], kUntouchedText);
}

// The record's text is written after a failure too, unlike vexlan's.
TEST_F(K5IdentityTest, ProduceDateText) {
    // The eight record bytes come out as plain hex digits in their order. Nothing is read as a
    // date or checked for range, so the closing 00FF appears as it stands.
    const Bytes record = FromHex("180C1F173B3B00FF");
    SetRegion("produce_record", record);
    char out[20];
    std::memset(out, kUntouchedText, sizeof out);
    EXPECT_EQ(k5_.GetProduceDate(out, path()), ErrNone);
    EXPECT_STREQ(out, "180C1F173B3B00FF");
    EXPECT_EQ(Sent(), std::vector<Bytes>{Report(FromHex("020F"))});

    std::memset(out, kUntouchedText, sizeof out);
    EXPECT_EQ(k5_.GetProduceDate(out, kNoKey), ErrOpen);
    EXPECT_STREQ(out, "0000000000000000");
    EXPECT_EQ(out[17], kUntouchedText);
}

TEST_F(K5IdentityTest, SetIdConvertsAtMostSixteenDigits) {
    // Unused places are filled with zero bytes, so a short text still sets all eight. A null
    // pointer is taken like an empty text and is no error: the ID becomes all zeros.
    const struct {
        const char* text;
        const char* id;
    } cases[] = {
        {"ABC", "AB0C000000000000"},               // the odd digit is a byte of its own
        {"0123", "0123000000000000"},
        {"0123456789abcdefFEDC", "0123456789ABCDEF"},  // the first 16 count
        {"0123456789ABCDEF7", "0123456789ABCDEF"},     // a 17th is no lone byte
        {"", "0000000000000000"},
        {nullptr, "0000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        sim_.ClearLog(key_.id);
        // The old ID is set to 0xEE bytes, so the zeros expected after a short text must come from
        // this call and not from an earlier case.
        SetRegion("key_id", Bytes(8, 0xEE));
        EXPECT_EQ(k5_.SetID(c.text, path()), ErrNone);
        const Bytes id = FromHex(c.id);
        EXPECT_EQ(Region("key_id"), id);
        EXPECT_EQ(Sent(), std::vector<Bytes>{Report(Concat(FromHex("0207"), id))});
    }
}

TEST_F(K5IdentityTest, SettingsAndReset) {
    // The switch byte on the wire runs against the argument: any value but 0 sends 00 and turns
    // the setting on, as SetHidOnly(2) shows, while 0 sends FF and turns it off. SetUReadOnly can
    // only turn its setting on, and Sub_SetOnly with 0 is the way back. The reset counter is four
    // bytes, low byte first.
    const struct {
        const char* name;
        std::function<int()> call;
        Bytes request;
        const char* region;
        Bytes after;
    } cases[] = {
        {"SetHidOnly(2)", [&] { return k5_.SetHidOnly(2, path()); }, FromHex("55 00 00"), "hid_only", {1}},
        {"SetHidOnly(0)", [&] { return k5_.SetHidOnly(0, path()); }, FromHex("55 FF 00"), "hid_only", {0}},
        {"SetUReadOnly", [&] { return k5_.SetUReadOnly(path()); }, FromHex("56 00 00"), "u_read_only", {1}},
        {"Sub_SetOnly(0, 0x56)", [&] { return k5_.Sub_SetOnly(0, CmdSetUReadOnly, path()); },
         FromHex("56 FF 00"), "u_read_only", {0}},
        {"ReSet", [&] { return k5_.ReSet(path()); }, FromHex("20 00"), "reset_count", {1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_.ClearLog(key_.id);
        EXPECT_EQ(c.call(), ErrNone);
        EXPECT_EQ(Sent(), std::vector<Bytes>{Report(Concat({0x02}, c.request))});
        EXPECT_EQ(Region(c.region), c.after);
    }
}

TEST_F(K5IdentityTest, KeyRefusalsAreErrArgument) {
    SetRegion("identity_lock", {1});
    EXPECT_EQ(k5_.SetID("0102", path()), ErrArgument);
    EXPECT_EQ(k5_.ReSet(path()), ErrArgument);
    EXPECT_EQ(k5_.SetHidOnly(1, path()), ErrArgument);
    EXPECT_EQ(k5_.SetUReadOnly(path()), ErrArgument);
    // All four requests reached the key, so the refusals come from its answers and not from a
    // check made before sending.
    EXPECT_EQ(Sent().size(), 4u);
}

TEST_F(K5IdentityTest, EveryOperationWaitsForTheLock) {
    std::uint32_t a = 0, b = 0;
    char text[40];
    // The calls share their output variables, which is fine because only the results and the
    // waiting matter here, not the values.
    const NamedCall calls[] = {
        {"NT_GetVersion", [&] { return k5_.NT_GetVersion(&a, path()); }},
        {"NT_GetVersionEx", [&] { return k5_.NT_GetVersionEx(&a, path()); }},
        {"GetFuncVer", [&] { return k5_.GetFuncVer(&a, path()); }},
        {"GetID", [&] { return k5_.GetID(&a, &b, path()); }},
        {"ReSet", [&] { return k5_.ReSet(path()); }},
        {"SetID", [&] { return k5_.SetID("01", path()); }},
        {"GetChipID", [&] { return k5_.GetChipID(text, path()); }},
        {"GetProduceDate", [&] { return k5_.GetProduceDate(text, path()); }},
        {"SetHidOnly", [&] { return k5_.SetHidOnly(1, path()); }},
        {"SetUReadOnly", [&] { return k5_.SetUReadOnly(path()); }},
    };
    for (const auto& c : calls) ExpectWaitsForTheLock(c);
    // One report for each call: none is sent twice, and none goes missing after the wait for the
    // lock.
    EXPECT_EQ(Sent().size(), std::size(calls));
}

// Over a key's drive the request travels from byte 0, exactly as handed:
// the chip-ID read carries the code alone.
TEST_F(K5IdentityTest, OperationsOverTheKeysDrive) {
    std::uint32_t a = 0, b = 0;
    char text[40];
    // Requests start with 00 here, where the feature reports above start with 02. The last number
    // of a row fits the size of the answer: 8 bytes for the two ID words, 2 for a status and the
    // function version, and 17 for a chip ID of 16 bytes with one more. The setters and ReSet have
    // 1.
    ExpectOverTheDrive(sim_, key_, {
        {"NT_GetVersion", [&](const char* d) { return k5_.NT_GetVersion(&a, d); }, FromHex("0001"), 1},
        {"NT_GetVersionEx", [&](const char* d) { return k5_.NT_GetVersionEx(&a, d); }, FromHex("0005"), 1},
        {"GetFuncVer", [&](const char* d) { return k5_.GetFuncVer(&a, d); }, FromHex("008C"), 2},
        {"GetID", [&](const char* d) { return k5_.GetID(&a, &b, d); }, FromHex("0002"), 8},
        {"GetChipID", [&](const char* d) { return k5_.GetChipID(text, d); }, FromHex("0053"), 17},
        {"GetProduceDate", [&](const char* d) { return k5_.GetProduceDate(text, d); }, FromHex("000F"), 8},
        {"SetID", [&](const char* d) { return k5_.SetID("ABC", d); }, FromHex("0007 AB0C000000000000"), 1},
        {"ReSet", [&](const char* d) { return k5_.ReSet(d); }, FromHex("002000"), 1},
        {"SetHidOnly", [&](const char* d) { return k5_.SetHidOnly(0, d); }, FromHex("0055FF00"), 1},
        {"SetUReadOnly", [&](const char* d) { return k5_.SetUReadOnly(d); }, FromHex("00560000"), 1},
    });
    // Matching bytes on the wire are not enough, so the regions show that the key also acted on
    // what came over the drive. "ABC" gives the same ID as through a feature report.
    EXPECT_EQ(Region("key_id"), FromHex("AB0C000000000000"));
    EXPECT_EQ(Region("hid_only"), Bytes{0});
}

}  // namespace
}  // namespace k5test
