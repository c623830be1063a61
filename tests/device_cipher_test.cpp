// The key's block cipher through the shipped library: key loading half by
// half, single blocks, whole texts checked against the software twin and
// Crypto++, and the second command pair reaching the key's second slot.
#include <cstring>
#include <functional>
#include <string>

#include "memory_fixture.h"
#include "tea_reference.h"
#include "vexlan.h"

namespace k5test {
namespace {

using Fault = k5sim::SimClient::Fault;

constexpr const char* kKeyText = "00112233445566778899AABBCCDDEEFF";
constexpr const char* kOtherKeyText = "F0E1D2C3B4A5968778695A4B3C2D1E0F";
// Not a hex digit, so an unwritten place in a text buffer cannot be mistaken for cipher text.
constexpr char kUntouchedChar = '#';

// The text must not decode to more bytes than Key holds, since the copy has no bound of its own. A
// shorter one leaves the remaining bytes zero.
Key KeyOf(const std::string& hex) {
    const Bytes bytes = FromHex(hex);
    Key key{};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

// The two command pairs and the key slot each reaches.
struct Pair {
    const char* name;
    int (*set_key)(const char*, const char*);
    int (*enc_string)(const char*, char*, const char*);
    int (*set_half)(const unsigned char*, unsigned char, const char*);
    int (*cal)(const unsigned char*, unsigned char*, const char*);
    // A second entry point with the same signature, which must give the same block as `cal`.
    int (*cal_alias)(const unsigned char*, unsigned char*, const char*);
    std::uint8_t cal_code;
    std::uint8_t load_code;
    // The simulator's region name for the slot, used to inspect the loaded key without going
    // through the library.
    const char* slot;
};
// The order matters: tests take kPairs[0] for the plain pair and kPairs[1] for the new one.
const Pair kPairs[] = {
    {"plain", SetCal_2, EncString, NT_SetCal_2, NT_Cal, Cal, CmdCal, CmdSetCalKey, "cal_key"},
    {"new", SetCal_New, EncString_New, NT_SetCal_New, NT_Cal_New, Cal_New, CmdCalNew, CmdSetCalKeyNew,
     "cal_key_new"},
};

class DeviceCipherTest : public SimTest {
protected:
    Bytes Region(const std::string& name) const { return sim_.ReadRegion(key_.id, name); }

    // The text form into a buffer one byte longer than needed, marked.
    std::string Encipher(const Pair& pair, const std::string& text, int* result) {
        // Two digits for each byte of the text and its terminator, with at least 8 bytes, then one
        // place for the output's terminator and one for the marker. "abc" gives 2 * 8 + 2 = 18: 16
        // digits, the terminator and the marker.
        std::vector<char> out(2 * std::max<std::size_t>(text.size() + 1, 8) + 2, kUntouchedChar);
        *result = pair.enc_string(text.c_str(), out.data(), path());
        EXPECT_EQ(out.back(), kUntouchedChar) << "wrote past the text";
        // Drops only the marker. The output's terminator stays in the string, which is why the
        // expected texts end in an explicit '\0'.
        return std::string(out.data(), out.size() - 1);
    }
};

TEST_F(DeviceCipherTest, KeyTextLoadsHighHalfFirst) {
    // Digits past the 32nd are ignored and missing ones count as zero. With 31 digits the lone
    // last F is dropped, so the final byte becomes 00, not F0 or 0F. A null text loads the same
    // zero key as an empty one.
    struct Case {
        const char* key_text;
        const char* key;  // the 16 bytes the key holds afterwards
    } cases[] = {
        {kKeyText, "00112233445566778899AABBCCDDEEFF"},
        {"00112233445566778899aabbccddeeff0123", "00112233445566778899AABBCCDDEEFF"},
        {"00112233445566778899AABBCCDDEEF", "00112233445566778899AABBCCDDEE00"},
        {"A1B2", "A1B20000000000000000000000000000"},
        {"", "00000000000000000000000000000000"},
        {nullptr, "00000000000000000000000000000000"},
    };
    for (const Pair& pair : kPairs) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << pair.name << " " << (c.key_text ? c.key_text : "(null)"));
            sim_.ClearLog(key_.id);
            // Fills the slot with a non-zero pattern, so the zero bytes expected for short keys
            // must come from the load itself.
            sim_.WriteRegion(key_.id, pair.slot, 0, Bytes(16, 0x55));
            ASSERT_EQ(pair.set_key(c.key_text, path()), ErrNone);
            const std::string key(c.key);
            const std::string code = UpperHex({pair.load_code});
            // Selector 00 carries the last eight bytes and goes first; selector 01 carries the
            // first eight. For kKeyText that is 8899AABBCCDDEEFF, then 0011223344556677, and the
            // slot still ends up in text order.
            EXPECT_EQ(Sent(), (std::vector<Bytes>{Report(FromHex("02" + code + "00" + key.substr(16))),
                                                  Report(FromHex("02" + code + "01" + key.substr(0, 16)))}));
            EXPECT_EQ(Region(pair.slot), FromHex(key));
        }
    }
}

TEST_F(DeviceCipherTest, EncStringIsStrEncAndCryptoppForEveryLength) {
    for (const Pair& pair : kPairs) {
        SCOPED_TRACE(pair.name);
        ASSERT_EQ(pair.set_key(kKeyText, path()), ErrNone);
        // The terminator counts as text, so the block limits fall one character early: length 7
        // fills exactly one block, and length 8 has one byte left over.
        for (std::size_t length = 0; length <= 40; ++length) {
            SCOPED_TRACE(length);
            // Also drops the two key loading requests, so Sent() below holds block requests alone.
            sim_.ClearLog(key_.id);
            const std::string text = TextOfLength(length);
            int result = 0;
            const std::string on_key = Encipher(pair, text, &result);
            ASSERT_EQ(result, ErrNone);
            // As large as the key's output and marked, so a host text that ends early leaves marks
            // and fails the comparison.
            std::vector<char> on_host(on_key.size(), kUntouchedChar);
            StrEnc(text.c_str(), on_host.data(), kKeyText);
            EXPECT_EQ(on_key, std::string(on_host.data(), on_host.size()));
            // Compared with a separate implementation too, because the check above would pass if
            // both library paths were wrong in the same way.
            EXPECT_EQ(on_key, UpperHex(ReferenceBlockText(text, KeyOf(kKeyText))) + '\0');
            // One exchange per whole block, each carrying its plain bytes.
            const Bytes plain = BlockTextOf(text);
            const std::vector<Bytes> sent = Sent();
            // Integer division: a tail shorter than 8 bytes causes no exchange. The assertion also
            // keeps the slices in the loop inside `plain`.
            ASSERT_EQ(sent.size(), plain.size() / 8);
            for (std::size_t b = 0; b < sent.size(); ++b) {
                EXPECT_EQ(sent[b], Report(Concat({ReportIdRequest, pair.cal_code},
                                                 Bytes(plain.begin() + 8 * b, plain.begin() + 8 * b + 8))));
            }
        }
    }
}

TEST_F(DeviceCipherTest, EachPairReachesItsOwnSlot) {
    ASSERT_EQ(SetCal_2(kKeyText, path()), ErrNone);
    // Both keys are loaded before either is used; if the pairs shared a slot, the second load
    // would replace the first key.
    ASSERT_EQ(SetCal_New(kOtherKeyText, path()), ErrNone);
    EXPECT_EQ(Region("cal_key"), FromHex(kKeyText));
    EXPECT_EQ(Region("cal_key_new"), FromHex(kOtherKeyText));
    const std::string text = "one text, two keys";
    int result = 0;
    EXPECT_EQ(Encipher(kPairs[0], text, &result), UpperHex(ReferenceBlockText(text, KeyOf(kKeyText))) + '\0');
    EXPECT_EQ(Encipher(kPairs[1], text, &result), UpperHex(ReferenceBlockText(text, KeyOf(kOtherKeyText))) + '\0');
}

TEST_F(DeviceCipherTest, BlockFormsAndTheirAliases) {
    for (const Pair& pair : kPairs) {
        SCOPED_TRACE(pair.name);
        ASSERT_EQ(pair.set_key(kKeyText, path()), ErrNone);
        const Block plain = {1, 2, 3, 4, 5, 6, 7, 8};
        const Block expected = ReferenceEncipher(plain, KeyOf(kKeyText));
        for (auto cal : {pair.cal, pair.cal_alias}) {
            Block out{};
            ASSERT_EQ(cal(plain.data(), out.data(), path()), ErrNone);
            EXPECT_EQ(out, expected);
            // In place: the request is built before the answer lands.
            Block block = plain;
            ASSERT_EQ(cal(block.data(), block.data(), path()), ErrNone);
            EXPECT_EQ(block, expected);
        }
    }
}

TEST_F(DeviceCipherTest, MissingMarkerStillHandsOutTheAnswer) {
    // A key waiting for its second half answers the block as sent, unmarked.
    const Bytes half(8, 0x42);
    ASSERT_EQ(NT_SetCal_2(half.data(), 0, path()), ErrNone);
    const Block plain = {9, 8, 7, 6, 5, 4, 3, 2};
    Block out;
    out.fill(kUntouched);
    // The block is written although the call reports an error, so a caller has to go by the result
    // and not by whether the output changed.
    EXPECT_EQ(NT_Cal(plain.data(), out.data(), path()), ErrArgument);
    EXPECT_EQ(out, plain);

    // The ninth byte is the marker. 0x54 differs by one bit from the 0x55 that an accepted answer
    // carries, so only the exact value counts.
    sim_.ScriptAnswer(key_.id, FromHex("A1A2A3A4A5A6A7A854"), CmdCalNew);
    out.fill(kUntouched);
    EXPECT_EQ(NT_Cal_New(plain.data(), out.data(), path()), ErrArgument);
    EXPECT_EQ(out, (Block{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8}));
}

TEST_F(DeviceCipherTest, AnySelectorIsSentAndTheKeyRefusesUnknownOnes) {
    const Bytes half = FromHex("0102030405060708");
    // Kept as int so that the trace prints a number and not a character.
    for (int selector : {2, 0x7F, 0xFF}) {
        SCOPED_TRACE(selector);
        sim_.ClearLog(key_.id);
        EXPECT_EQ(NT_SetCal_New(half.data(), static_cast<unsigned char>(selector), path()), ErrArgument);
        // ErrArgument is also the code for a null argument; the logged request shows that this
        // refusal came from the key.
        EXPECT_EQ(Sent(), std::vector<Bytes>{Report(Concat({ReportIdRequest, CmdSetCalKeyNew,
                                                             static_cast<std::uint8_t>(selector)},
                                                            half))});
    }
    EXPECT_EQ(Region("cal_key_new"), Bytes(16, 0));
}

TEST_F(DeviceCipherTest, RefusedHalvesEndTheLoad) {
    // A locked slot refuses the first half: one exchange only.
    sim_.WriteRegion(key_.id, "cal_key_lock", 0, {1});
    EXPECT_EQ(SetCal_2(kKeyText, path()), ErrArgument);
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Region("cal_key"), Bytes(16, 0));
    // The lock is the plain slot's; the other pair still loads.
    EXPECT_EQ(SetCal_New(kKeyText, path()), ErrNone);

    // A second half refused leaves the first loaded.
    sim_.ClearLog(key_.id);
    sim_.WriteRegion(key_.id, "cal_key_lock", 0, {0});
    // The answers are used in order. The first call meets 01 and stops after one exchange; the
    // second gets 00 for its first half, goes on, and meets 03. That makes the three requests
    // counted below.
    sim_.ScriptAnswer(key_.id, FromHex("010000"), CmdSetCalKey);
    sim_.ScriptAnswer(key_.id, FromHex("000000"), CmdSetCalKey);
    sim_.ScriptAnswer(key_.id, FromHex("030000"), CmdSetCalKey);
    EXPECT_EQ(SetCal_2(kKeyText, path()), ErrArgument) << "first half";
    EXPECT_EQ(SetCal_2(kKeyText, path()), ErrArgument) << "second half";
    EXPECT_EQ(Sent().size(), 3u);
}

TEST_F(DeviceCipherTest, FailedBlockLeavesTheTextOutputAsItWas) {
    ASSERT_EQ(SetCal_2(kKeyText, path()), ErrNone);
    const std::string text = TextOfLength(20);  // two whole blocks
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int result;
        std::size_t sent;
    } cases[] = {
        {"second block unmarked",
         [this] {
             // The first block's answer ends in the marker 0x55 and is accepted, the second's does
             // not. Two exchanges take place, yet even the good first block must not reach the
             // caller's buffer.
             sim_.ScriptAnswer(key_.id, FromHex("000000000000000055"), CmdCal);
             sim_.ScriptAnswer(key_.id, FromHex("000000000000000000"), CmdCal);
         },
         ErrArgument, 2},
        {"first get fails", [this] { sim_.InjectFault(key_.id, Fault::GetFails); }, ErrReceive, 1},
        {"first send fails", [this] { sim_.InjectFault(key_.id, Fault::SendFails); }, ErrSend, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_.ClearLog(key_.id);
        c.arrange();
        int result = 0;
        const std::string out = Encipher(kPairs[0], text, &result);
        EXPECT_EQ(result, c.result);
        // The compared length includes the terminator's place, so a failed call may not even store
        // an empty string.
        EXPECT_EQ(out, std::string(out.size(), kUntouchedChar));
        EXPECT_EQ(Sent().size(), c.sent);
    }
    Block out;
    out.fill(kUntouched);
    // With no answer at all the block form leaves its output alone, unlike the unmarked answer,
    // which it hands out.
    sim_.InjectFault(key_.id, Fault::GetEmpty);
    const Block plain{};
    EXPECT_EQ(NT_Cal(plain.data(), out.data(), path()), ErrReceive);
    Block untouched;
    untouched.fill(kUntouched);
    EXPECT_EQ(out, untouched);

    const std::string unplugged = key_.path;
    sim_.Remove(key_.id);
    EXPECT_EQ(SetCal_New(kKeyText, unplugged.c_str()), ErrOpen);
    EXPECT_EQ(NT_Cal_New(plain.data(), out.data(), unplugged.c_str()), ErrOpen);
}

TEST_F(DeviceCipherTest, NullArgumentsAreRefusedBeforeSending) {
    unsigned char block[8] = {};
    // Enough for "abc": its four bytes with terminator are filled up to one block of 8, which
    // makes 16 digits and a terminator.
    char out[17];
    struct Case {
        const char* name;
        int result;
    } cases[] = {
        {"NT_Cal in", NT_Cal(nullptr, block, path())},
        {"NT_Cal out", NT_Cal(block, nullptr, path())},
        {"NT_Cal path", NT_Cal(block, block, nullptr)},
        {"Cal_New path", Cal_New(block, block, nullptr)},
        {"NT_SetCal_2 half", NT_SetCal_2(nullptr, 0, path())},
        {"NT_SetCal_New path", NT_SetCal_New(block, 0, nullptr)},
        {"SetCal_2 path", SetCal_2(kKeyText, nullptr)},
        {"EncString text", EncString(nullptr, out, path())},
        {"EncString out", EncString("abc", nullptr, path())},
        {"EncString path", EncString("abc", out, nullptr)},
        {"EncString_New path", EncString_New("abc", out, nullptr)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, ErrArgument) << c.name;
    EXPECT_TRUE(sim_.Log(key_.id).empty());
}

}  // namespace
}  // namespace k5test
