// Identity, versions, reset, the two settings and discovery by key code,
// through the shipped library against the emulated key's identity family.
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "vexlan.h"
#include "sim_fixture.h"

namespace k5test {
namespace {

using Fault = k5sim::SimClient::Fault;

constexpr std::uint8_t kUntouched = 0xEE;
// No hex digit and not NUL, so it cannot be mistaken for converted text or its terminator.
constexpr char kUntouchedChar = '#';

// Gives the identity tests direct access to the emulated key's stored regions. These helpers
// bypass the reports, so preparing or checking a region adds nothing to what Sent() returns, and a
// test can count the library's own requests exactly.
class IdentityTest : public SimTest {
protected:
    Bytes Region(const std::string& name) const { return sim_.ReadRegion(key_.id, name); }
    void SetRegion(const std::string& name, const Bytes& bytes) { sim_.WriteRegion(key_.id, name, 0, bytes); }
    // A locked key refuses the identity writes and the reads of its chip id and key code, but it
    // still gives its function version. The lock stays on for the rest of the test.
    void Lock() { SetRegion("identity_lock", {1}); }
};

TEST_F(IdentityTest, VersionReadsSendTheCodeAloneAndGiveOneByte) {
    SetRegion("version", {0x91});
    SetRegion("version_ex", {0x82});
    SetRegion("function_version", {0xF3});
    // The exports come in pairs that send the same code and read the same value, so two rows share
    // each request.
    struct Case {
        const char* name;
        int (*read)(uint32_t*, const char*);
        const char* request;
        uint32_t version;
    } cases[] = {
        {"NT_GetVersion", NT_GetVersion, "0201", 0x91},
        {"NT_GetIDVersion", NT_GetIDVersion, "0201", 0x91},
        {"F_GetVerEx", F_GetVerEx, "0205", 0x82},
        {"NT_GetVersionEx", NT_GetVersionEx, "0205", 0x82},
        {"NT_GetFunctionVersion", NT_GetFunctionVersion, "028C", 0xF3},
        {"GetFuncVer", GetFuncVer, "028C", 0xF3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the requests of earlier rows would still be in Sent(), which must hold
        // exactly one.
        sim_.ClearLog(key_.id);
        // All four bytes are set beforehand, so the test also sees that the one-byte version is
        // widened and the upper 24 bits are cleared.
        uint32_t version = 0xDEADBEEF;
        ASSERT_EQ(c.read(&version, path()), ErrNone);
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(Sent(), std::vector<Bytes>{Report(FromHex(c.request))});
    }
}

TEST_F(IdentityTest, FunctionVersionStatusBecomesItsOwnResultAfterTheVersion) {
    // The answer is one status byte and then the version. A nonzero status s becomes s - 256: 01
    // gives -255, 80 gives -128 and FF gives -1. Zero stays ErrNone.
    struct Case {
        const char* answer;
        int result;
    } cases[] = {{"0107", -255}, {"FF07", -1}, {"0007", ErrNone}, {"8007", -128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        sim_.ScriptAnswer(key_.id, FromHex(c.answer), CmdGetFunctionVersion);
        uint32_t version = 0;
        EXPECT_EQ(NT_GetFunctionVersion(&version, path()), c.result);
        // The version is stored whatever the status says, so a negative result here does not mean
        // that the output is unset.
        EXPECT_EQ(version, 7u);
    }
    // The key's own refusal, no script: a locked key still gives its version.
    Lock();
    uint32_t version = 0;
    // The locked key answers with status 1, and 1 - 256 is -255.
    EXPECT_EQ(GetFuncVer(&version, path()), -255);
    EXPECT_EQ(version, Region("function_version")[0]);
}

TEST_F(IdentityTest, GetIdGivesTwoBigEndianWords) {
    SetRegion("key_id", FromHex("123456789ABCDEF0"));
    int32_t id1 = 0, id2 = 0;
    ASSERT_EQ(GetID(&id1, &id2, path()), ErrNone);
    EXPECT_EQ(id1, 0x12345678);
    // The second word is 0x9ABCDEF0. Its top bit is set, so as a signed 32-bit number it is
    // 2596069104 - 4294967296.
    EXPECT_EQ(id2, -1698898192);
    EXPECT_EQ(Sent(), std::vector<Bytes>{Report(FromHex("0202"))});
}

TEST_F(IdentityTest, SetIdSendsTheDigitPairsOfAtMostSixteenCharacters) {
    // A short text is padded with zero bytes, the odd digit of "ABC" is dropped, characters that
    // are no hex digits count as 0, and digits after the sixteenth are ignored. An empty text is
    // no error: it sets an id of all zeros.
    struct Case {
        const char* text;
        const char* id;
    } cases[] = {
        {"0123", "0123000000000000"},
        {"ABC", "AB00000000000000"},
        {"a1b2c3d4e5f60718", "A1B2C3D4E5F60718"},
        {"11223344556677889900", "1122334455667788"},
        {"zz12", "0012000000000000"},
        {"", "0000000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        sim_.ClearLog(key_.id);
        // Starting from all FF shows that the zero padding is really stored and is not left over
        // from before.
        SetRegion("key_id", FromHex("FFFFFFFFFFFFFFFF"));
        ASSERT_EQ(SetID(c.text, path()), ErrNone);
        EXPECT_EQ(Sent(), std::vector<Bytes>{Report(FromHex(std::string("0207") + c.id))});
        EXPECT_EQ(Region("key_id"), FromHex(c.id));
    }
    // Sixteen digits may fill the caller's buffer with no NUL after them.
    const auto unterminated = std::make_unique<char[]>(16);
    std::memcpy(unterminated.get(), "8877665544332211", 16);
    ASSERT_EQ(SetID(unterminated.get(), path()), ErrNone);
    EXPECT_EQ(Region("key_id"), FromHex("8877665544332211"));

    // NT_SetID takes the eight bytes themselves, where SetID takes their digits.
    const Bytes raw = FromHex("0102030405060708");
    ASSERT_EQ(NT_SetID(raw.data(), path()), ErrNone);
    EXPECT_EQ(Region("key_id"), raw);
}

TEST_F(IdentityTest, ChipIdAsBytesAndAsText) {
    const Bytes chip = Region("chip_id");
    // One byte more than the id, to catch a write past its end.
    Bytes out(17, kUntouched);
    ASSERT_EQ(NT_GetChipID(out.data(), path()), ErrNone);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), chip);
    EXPECT_EQ(out[16], kUntouched);
    EXPECT_EQ(Sent(), std::vector<Bytes>{Report(FromHex("025300"))});

    char text[40];
    std::memset(text, kUntouchedChar, sizeof text);
    ASSERT_EQ(GetChipID(text, path()), ErrNone);
    EXPECT_EQ(std::string(text), UpperHex(chip));
    // 32 digits and their NUL fill text[0] to text[32], so a caller needs 33 characters and this
    // is the first one that must stay untouched.
    EXPECT_EQ(text[33], kUntouchedChar);
}

TEST_F(IdentityTest, ChipIdRefusedOrUnreachableStillWritesZeroDigits) {
    Lock();
    Bytes out(16, kUntouched);
    EXPECT_EQ(NT_GetChipID(out.data(), path()), ErrSM2Status);
    // The byte form leaves its output alone when the key refuses.
    EXPECT_EQ(out, Bytes(16, kUntouched));

    // The text form writes its output even on failure: 32 zero digits and a NUL. A caller must
    // therefore go by the result and not by the text, which looks like a well-formed id.
    const std::string zeros(32, '0');
    char text[33];
    std::memset(text, kUntouchedChar, sizeof text);
    EXPECT_EQ(GetChipID(text, path()), ErrSM2Status);
    // The length is given so that the comparison covers the terminator as well.
    EXPECT_EQ(std::string(text, sizeof text), zeros + '\0');

    std::memset(text, kUntouchedChar, sizeof text);
    EXPECT_EQ(GetChipID(text, "/dev/hidraw999"), ErrOpen);
    EXPECT_EQ(std::string(text, sizeof text), zeros + '\0');
}

TEST_F(IdentityTest, ProduceRecordAsBytesAsTextAndAsADate) {
    // One byte for each field: 18 is 24 for the year 2024, 0C is month 12, 1F is day 31, and 17 3B
    // 3B is 23:59:59. The last two bytes are the serial number, high byte first, so 00FF is 255.
    SetRegion("produce_record", FromHex("180C1F173B3B00FF"));
    Bytes record(9, kUntouched);
    ASSERT_EQ(NT_GetProduceDate(record.data(), path()), ErrNone);
    // The record is eight bytes long; the EE at the end of the expected value is the marker in the
    // ninth.
    EXPECT_EQ(record, FromHex("180C1F173B3B00FFEE"));
    EXPECT_EQ(Sent(), std::vector<Bytes>{Report(FromHex("020F"))});

    // No test of its fields: what the key answers is handed out.
    SetRegion("produce_record", FromHex("FF00FF00FF00ABCD"));
    ASSERT_EQ(NT_GetProduceDate(record.data(), path()), ErrNone);
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 8), FromHex("FF00FF00FF00ABCD"));

    SetRegion("produce_record", FromHex("180C1F173B3B00FF"));
    char text[18];
    std::memset(text, kUntouchedChar, sizeof text);
    ASSERT_EQ(GetProduceDate(text, path()), ErrNone);
    // Sixteen digits and a NUL, so the caller's buffer needs seventeen characters.
    EXPECT_EQ(std::string(text, 17), std::string("180C1F173B3B00FF") + '\0');
    EXPECT_EQ(text[17], kUntouchedChar);

    char date[54];
    // Takes the digit text that GetProduceDate has just written, not the raw record.
    SnToProduceDate(text, date);
    EXPECT_STREQ(date, "2024年12月31日23时59分59秒--序号：255");
}

TEST_F(IdentityTest, ResetCountsOnTheKey) {
    ASSERT_EQ(NT_ReSet(path()), ErrNone);
    ASSERT_EQ(ReSet(path()), ErrNone);
    // Both exports reset the same key, which keeps its count in four bytes, low byte first, so
    // 02000000 is 2.
    EXPECT_EQ(Region("reset_count"), FromHex("02000000"));
    // The outer parentheses are needed: without them the preprocessor would take the comma between
    // the two reports as a separator of macro arguments.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{Report(FromHex("022000")), Report(FromHex("022000"))}));
}

TEST_F(IdentityTest, SettingsSendTheirFlagByte) {
    // On the wire 00 switches a setting on and FF switches it off, while the key stores 1 and 0.
    // Any nonzero flag tried here counts as on, as the 2 shows. All rows run on one key, and their
    // order makes each call change its region (0 to 1, to 0, to 1), so a call without effect would
    // be noticed. Keep that alternation when adding rows.
    struct Case {
        const char* name;
        // Holds both the exports that take only a path and the lambdas that bind a flag for the
        // others.
        std::function<int(const char*)> set;
        const char* request;
        const char* region;
        std::uint8_t stored;
    } cases[] = {
        {"NT_SetHidOnly(1)", [](const char* p) { return NT_SetHidOnly(1, p); }, "025500", "hid_only", 1},
        {"NT_SetHidOnly(0)", [](const char* p) { return NT_SetHidOnly(0, p); }, "0255FF", "hid_only", 0},
        {"SetHidOnly(2)", [](const char* p) { return SetHidOnly(2, p); }, "025500", "hid_only", 1},
        {"NT_SetUReadOnly", NT_SetUReadOnly, "025600", "u_read_only", 1},
        {"Sub_SetOnly(0, 0x56)", [](const char* p) { return Sub_SetOnly(0, CmdSetUReadOnly, p); }, "0256FF",
         "u_read_only", 0},
        {"SetUReadOnly", SetUReadOnly, "025600", "u_read_only", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_.ClearLog(key_.id);
        ASSERT_EQ(c.set(path()), ErrNone);
        EXPECT_EQ(Sent(), std::vector<Bytes>{Report(FromHex(c.request))});
        EXPECT_EQ(Region(c.region), Bytes{c.stored});
    }
}

TEST_F(IdentityTest, LockedKeyRefusesItsWrites) {
    Lock();
    // Taken before the attempts, to compare with afterwards.
    const Bytes id = Region("key_id");
    EXPECT_EQ(SetID("0102", path()), ErrArgument);
    EXPECT_EQ(NT_ReSet(path()), ErrArgument);
    EXPECT_EQ(NT_SetHidOnly(1, path()), ErrArgument);
    EXPECT_EQ(SetUReadOnly(path()), ErrArgument);
    EXPECT_EQ(Region("key_id"), id);
    EXPECT_EQ(Region("reset_count"), Bytes(4, 0));
    EXPECT_EQ(Region("hid_only"), Bytes{0});
    EXPECT_EQ(Region("u_read_only"), Bytes{0});
    // All four requests did reach the key. ErrArgument alone would not tell this from a null
    // argument, which gives the same result without sending.
    EXPECT_EQ(Sent().size(), 4u);
}

TEST_F(IdentityTest, NullArgumentsAreRefusedBeforeSending) {
    uint32_t version = 0;
    int32_t id = 0;
    unsigned char bytes[16] = {};
    char text[33] = {};
    // The calls run while this table is being built, so all of them are done before the loop
    // starts and the one check of Sent() at the end covers them together. The two reads of the
    // plain version, NT_GetVersion and NT_GetIDVersion, answer ErrVersionArgument; the others
    // answer ErrArgument.
    struct Case {
        const char* name;
        int result;
        int expected;
    } cases[] = {
        {"NT_GetVersion version", NT_GetVersion(nullptr, path()), ErrVersionArgument},
        {"NT_GetVersion path", NT_GetVersion(&version, nullptr), ErrVersionArgument},
        {"NT_GetIDVersion", NT_GetIDVersion(nullptr, path()), ErrVersionArgument},
        {"F_GetVerEx", F_GetVerEx(nullptr, path()), ErrArgument},
        {"NT_GetVersionEx path", NT_GetVersionEx(&version, nullptr), ErrArgument},
        {"NT_GetFunctionVersion", NT_GetFunctionVersion(nullptr, path()), ErrArgument},
        {"GetFuncVer path", GetFuncVer(&version, nullptr), ErrArgument},
        {"GetID id1", GetID(nullptr, &id, path()), ErrArgument},
        {"GetID id2", GetID(&id, nullptr, path()), ErrArgument},
        {"GetID path", GetID(&id, &id, nullptr), ErrArgument},
        {"NT_SetID id", NT_SetID(nullptr, path()), ErrArgument},
        {"SetID text", SetID(nullptr, path()), ErrArgument},
        {"SetID path", SetID("01", nullptr), ErrArgument},
        {"NT_GetChipID", NT_GetChipID(nullptr, path()), ErrArgument},
        {"GetChipID", GetChipID(nullptr, path()), ErrArgument},
        {"NT_GetProduceDate", NT_GetProduceDate(nullptr, path()), ErrArgument},
        {"NT_GetProduceDate path", NT_GetProduceDate(bytes, nullptr), ErrArgument},
        {"GetProduceDate", GetProduceDate(nullptr, path()), ErrArgument},
        {"GetProduceDate path", GetProduceDate(text, nullptr), ErrArgument},
        {"NT_ReSet", NT_ReSet(nullptr), ErrArgument},
        {"ReSet", ReSet(nullptr), ErrArgument},
        {"Sub_SetOnly", Sub_SetOnly(1, CmdSetHidOnly, nullptr), ErrArgument},
        {"SetHidOnly", SetHidOnly(1, nullptr), ErrArgument},
        {"NT_SetUReadOnly", NT_SetUReadOnly(nullptr), ErrArgument},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
    EXPECT_TRUE(Sent().empty());
}

// Each read with its output filled with a mark; after a failed exchange the
// mark must still be there.
TEST_F(IdentityTest, TransferFailuresPassThroughAndWriteNothing) {
    struct Failure {
        const char* name;
        Fault fault;
        int result;
    } failures[] = {{"send fails", Fault::SendFails, ErrSend}, {"get fails", Fault::GetFails, ErrReceive},
                    {"get empty", Fault::GetEmpty, ErrReceive}};
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        // The same mark serves all the integer outputs, which are compared after the last call, so
        // a write by any of the calls would show.
        constexpr uint32_t kMark = 0xEEEEEEEE;
        uint32_t version = kMark;
        int32_t id1 = static_cast<int32_t>(kMark), id2 = static_cast<int32_t>(kMark);
        Bytes bytes(16, kUntouched);
        char text[18];
        std::memset(text, kUntouchedChar, sizeof text);
        // Set again before each call, because a fault is meant for one exchange. A call added here
        // needs an injection of its own.
        sim_.InjectFault(key_.id, f.fault);
        EXPECT_EQ(NT_GetVersion(&version, path()), f.result);
        sim_.InjectFault(key_.id, f.fault);
        EXPECT_EQ(NT_GetFunctionVersion(&version, path()), f.result);
        sim_.InjectFault(key_.id, f.fault);
        EXPECT_EQ(GetID(&id1, &id2, path()), f.result);
        sim_.InjectFault(key_.id, f.fault);
        EXPECT_EQ(NT_GetChipID(bytes.data(), path()), f.result);
        sim_.InjectFault(key_.id, f.fault);
        EXPECT_EQ(NT_GetProduceDate(bytes.data(), path()), f.result);
        sim_.InjectFault(key_.id, f.fault);
        // On a failed exchange this text form leaves its buffer alone, unlike GetChipID, which
        // writes zero digits and so has no place in this test.
        EXPECT_EQ(GetProduceDate(text, path()), f.result);
        sim_.InjectFault(key_.id, f.fault);
        EXPECT_EQ(NT_ReSet(path()), f.result);
        EXPECT_EQ(version, kMark);
        EXPECT_EQ(id1, static_cast<int32_t>(kMark));
        EXPECT_EQ(id2, static_cast<int32_t>(kMark));
        EXPECT_EQ(bytes, Bytes(16, kUntouched));
        EXPECT_EQ(std::string(text, sizeof text), std::string(sizeof text, kUntouchedChar));
    }
    // The path is copied while the key is present, so that the calls below can name a device that
    // is gone.
    const std::string unplugged = key_.path;
    sim_.Remove(key_.id);
    uint32_t version = 7;
    EXPECT_EQ(F_GetVerEx(&version, unplugged.c_str()), ErrOpen);
    EXPECT_EQ(SetHidOnly(1, unplugged.c_str()), ErrOpen);
    // The 7 is still there: a path that cannot be opened leaves the output unwritten too.
    EXPECT_EQ(version, 7u);
}

// Inherits the region helpers and the lock, which the tests of the key code need.
class DiscoveryTest : public IdentityTest {};

TEST_F(DiscoveryTest, FindK5GivesThePathAndTheKeyCode) {
    char path_out[260];
    char code[18];
    std::memset(code, kUntouchedChar, sizeof code);
    ASSERT_EQ(FindK5(0, code, path_out), ErrNone);
    EXPECT_STREQ(path_out, path());
    EXPECT_EQ(std::string(code), UpperHex(Region("key_code")));
    // Sixteen digits and a NUL take seventeen characters, so this is the first one that must stay
    // as it was.
    EXPECT_EQ(code[17], kUntouchedChar);
    // The search itself sends nothing; the single request is the read of the key code.
    EXPECT_EQ(Sent(), std::vector<Bytes>{Report(FromHex("027D"))});

    // Without a code buffer it is FindPort: nothing reaches the key.
    sim_.ClearLog(key_.id);
    ASSERT_EQ(FindK5(0, nullptr, path_out), ErrNone);
    EXPECT_STREQ(path_out, path());
    EXPECT_TRUE(Sent().empty());
}

TEST_F(DiscoveryTest, KeysHaveCodesOfTheirOwn) {
    // The key added second is found at index 1, behind the fixture's own at index 0.
    const auto second = sim_.AddKey();
    char path_out[260];
    char first_code[17], second_code[17];
    ASSERT_EQ(FindK5(0, first_code, path_out), ErrNone);
    ASSERT_EQ(FindK5(1, second_code, path_out), ErrNone);
    // path_out was filled by both calls, so it now holds the path from the second.
    EXPECT_STREQ(path_out, second.path.c_str());
    EXPECT_EQ(std::string(second_code), UpperHex(sim_.ReadRegion(second.id, "key_code")));
    EXPECT_STRNE(first_code, second_code);
}

TEST_F(DiscoveryTest, UnreadableKeyCodeIsSixteenZeroDigitsWithResultZero) {
    const std::string zeros(16, '0');
    // Returns all seventeen characters, so that the comparisons include the terminator. The path
    // must be right even when the code cannot be read.
    auto find = [this] {
        char path_out[260];
        char code[17];
        std::memset(code, kUntouchedChar, sizeof code);
        // Success here says only that a key was found. A caller that needs the code has to test
        // for sixteen zeros.
        EXPECT_EQ(FindK5(0, code, path_out), ErrNone);
        EXPECT_STREQ(path_out, path());
        return std::string(code, sizeof code);
    };
    sim_.InjectFault(key_.id, Fault::GetFails);
    EXPECT_EQ(find(), zeros + '\0') << "get fails";
    sim_.InjectFault(key_.id, Fault::SendFails);
    EXPECT_EQ(find(), zeros + '\0') << "send fails";
    // Comes last because the lock stays in force, while each fault above is used up by one search.
    Lock();
    EXPECT_EQ(find(), zeros + '\0') << "status word 1";
}

TEST_F(DiscoveryTest, NoKeyAtTheIndexWritesNothing) {
    // 1 is just past the only key, and -1 is refused in the same way, not taken as some default.
    for (int index : {1, -1}) {
        SCOPED_TRACE(index);
        char path_out[260];
        char code[17];
        std::memset(path_out, kUntouchedChar, sizeof path_out);
        std::memset(code, kUntouchedChar, sizeof code);
        EXPECT_EQ(FindK5(index, code, path_out), ErrNoDevice);
        EXPECT_EQ(path_out[0], kUntouchedChar);
        EXPECT_EQ(code[0], kUntouchedChar);
    }
    EXPECT_TRUE(Sent().empty());
}

TEST_F(DiscoveryTest, FindUIsFindPortAndIsUReadOnlyCannotTell) {
    // With a second key and a device of another kind attached, the indexes below cover both keys,
    // a negative index and one past the keys.
    sim_.AddKey();
    sim_.AddOther();
    for (int index : {-1, 0, 1, 2}) {
        SCOPED_TRACE(index);
        // Both start with the same text, so the comparison also holds when a search finds nothing
        // and leaves its buffer alone.
        char by_port[260] = "none", by_u[260] = "none";
        EXPECT_EQ(FindU(index, by_u), FindPort(index, by_port));
        EXPECT_STREQ(by_u, by_port);
    }
    uint32_t flag = 7;
    EXPECT_EQ(IsUReadOnly(&flag, "\\\\.\\E:"), ErrUDisk);
    // The flag is set to 0 although the call fails, so 0 must not be read as "not read-only"
    // without looking at the result.
    EXPECT_EQ(flag, 0u);
    EXPECT_EQ(IsUReadOnly(nullptr, nullptr), ErrArgument);
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
}  // namespace k5test
