// The bridge's device cipher and host TEA: key halves and blocks on the
// wire, texts enciphered by the key against Crypto++'s TEA, vexlan's StrEnc
// and the bridge's own DecString, and where the two libraries' key texts
// differ.
#include <cstring>
#include <string>

#include "memory_fixture.h"
#include "operation_fixture.h"
#include "tea_reference.h"

namespace k5test {
namespace {

using Fault = k5sim::SimClient::Fault;

// The second half is the first with its digits in reverse, so the two differ and a swap of the
// halves can't go unnoticed.
constexpr const char* kKeyText = "0123456789ABCDEFFEDCBA9876543210";

// Bytes beyond those given stay zero. The input must not be longer than Key, because the copy has
// no bound of its own.
Key KeyOf(const Bytes& bytes) {
    Key key{};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

class K5CipherTest : public SimTest {
protected:
    // Reads the simulated key's storage directly, so a check doesn't depend on the operation under
    // test.
    Bytes Region(const std::string& name) const { return sim_.ReadRegion(key_.id, name); }

    const K5& k5_ = GlobalK5;
};

// The bridge keeps an odd last digit as a byte of its own, where vexlan
// drops it; with 32 digits or more both load the same key.
TEST_F(K5CipherTest, KeyTextsAndTheirHalves) {
    // For "ABC" the pair AB gives one byte in both libraries; the lone C becomes 0C in the bridge
    // and is dropped by vexlan. With 31 digits the last 1 becomes 01 against 00, and a 33rd digit
    // is past the key and ignored by both.
    const struct {
        const char* text;
        const char* bridge_key;
        const char* vexlan_key;
    } cases[] = {
        {"ABC", "AB0C0000000000000000000000000000", "AB000000000000000000000000000000"},
        {"0123", "01230000000000000000000000000000", "01230000000000000000000000000000"},
        {"0123456789abcdefFEDCBA987654321", "0123456789ABCDEFFEDCBA9876543201", "0123456789ABCDEFFEDCBA9876543200"},
        {"0123456789ABCDEFFEDCBA98765432107", kKeyText, kKeyText},
        {"", "00000000000000000000000000000000", "00000000000000000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Keeps the requests of earlier cases out of Sent().
        sim_.ClearLog(key_.id);
        const Bytes key = FromHex(c.bridge_key);
        ASSERT_EQ(k5_.SetCal_2(c.text, path()), ErrNone);
        EXPECT_EQ(Region("cal_key"), key);
        // The second half of the key goes first: bytes 8 to 15 with index 00, then bytes 0 to 7
        // with index 01. For kKeyText the first request carries FEDCBA9876543210.
        EXPECT_EQ(Sent(), (std::vector<Bytes>{Report(Concat(FromHex("020900"), Slice(key, 8, 8))),
                                              Report(Concat(FromHex("020901"), Slice(key, 0, 8)))}));
        // Without k5_ in front this is vexlan's function of the same name, run on the same
        // simulated key.
        ASSERT_EQ(SetCal_2(c.text, path()), ErrNone);
        EXPECT_EQ(Region("cal_key"), FromHex(c.vexlan_key));
    }
    // A missing text is the all-zero key; the _New form loads the other slot.
    ASSERT_EQ(k5_.SetCal_New(kKeyText, path()), ErrNone);
    ASSERT_EQ(k5_.SetCal_2(nullptr, path()), ErrNone);
    EXPECT_EQ(Region("cal_key"), Bytes(16, 0));
    EXPECT_EQ(Region("cal_key_new"), FromHex(kKeyText));
}

TEST_F(K5CipherTest, RefusedFirstHalfSendsNoSecond) {
    sim_.WriteRegion(key_.id, "cal_key_lock", 0, {1, 0});
    // One request in the log shows that the refusal of the first half ended the operation, so the
    // second half was never sent.
    EXPECT_EQ(k5_.SetCal_2(kKeyText, path()), ErrArgument);
    EXPECT_EQ(Sent().size(), 1u);
    sim_.ClearLog(key_.id);
    // Answers are used in order: the first half is accepted and the second refused, and the
    // operation must still fail though half of the key went through.
    sim_.ScriptAnswer(key_.id, {0x00}, CmdSetCalKeyNew);
    sim_.ScriptAnswer(key_.id, {0x01}, CmdSetCalKeyNew);
    EXPECT_EQ(k5_.SetCal_New(kKeyText, path()), ErrArgument);
    EXPECT_EQ(Sent().size(), 2u);
}

// If the lock were let go between the two requests, another caller could get in and use or replace
// a key that is half old and half new.
TEST_F(K5CipherTest, BothHalvesShareOneHoldOfTheLock) {
    ExpectCallsUnbroken(sim_, key_, 10, 4, [&] { return k5_.SetCal_2(kKeyText, path()); });
}

TEST_F(K5CipherTest, BlocksAgainstCryptopp) {
    // The two slots get different keys, so a block enciphered with the wrong slot gives a
    // different result.
    ASSERT_EQ(k5_.SetCal_2(kKeyText, path()), ErrNone);
    ASSERT_EQ(k5_.SetCal_New("FFEEDDCCBBAA99887766554433221100", path()), ErrNone);
    const Block plain = {1, 2, 3, 4, 5, 6, 7, 8};
    Block out{};
    ASSERT_EQ(k5_.Cal(plain.data(), out.data(), path()), ErrNone);
    EXPECT_EQ(out, ReferenceEncipher(plain, KeyOf(FromHex(kKeyText))));
    ASSERT_EQ(k5_.Cal_New(plain.data(), out.data(), path()), ErrNone);
    EXPECT_EQ(out, ReferenceEncipher(plain, KeyOf(FromHex("FFEEDDCCBBAA99887766554433221100"))));
    // In place: the request is made before the answer is written.
    Block block = plain;
    ASSERT_EQ(k5_.Cal(block.data(), block.data(), path()), ErrNone);
    EXPECT_EQ(block, ReferenceEncipher(plain, KeyOf(FromHex(kKeyText))));
    // Entries 0 and 1 are the halves sent by SetCal_2, so SetCal_New starts at 2, again with the
    // second half first. Cal and Cal_New then send the same plain block and differ only in the
    // command byte, 08 or 0C.
    EXPECT_EQ(Sent()[2], Report(FromHex("020D00 7766554433221100")));
    EXPECT_EQ(Sent()[3], Report(FromHex("020D01 FFEEDDCCBBAA9988")));
    EXPECT_EQ(Sent()[4], Report(FromHex("0208 0102030405060708")));
    EXPECT_EQ(Sent()[5], Report(FromHex("020C 0102030405060708")));
}

TEST_F(K5CipherTest, BlockFailures) {
    Block out;
    // A fill that no call here would produce, so bytes left untouched can be told from bytes
    // written.
    out.fill(0xEE);
    const Block plain = {1, 2, 3, 4, 5, 6, 7, 8};
    sim_.InjectFault(key_.id, Fault::GetFails);
    EXPECT_EQ(k5_.Cal(plain.data(), out.data(), path()), ErrReceive);
    EXPECT_EQ(out, (Block{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    // Without the done marker the answer bytes still stand in out.
    sim_.ScriptAnswer(key_.id, {9, 8, 7, 6, 5, 4, 3, 2, 0x54});
    // A block's answer is eight bytes and a marker. The marker here is 0x54, where the answer
    // scripted as a success in TextEdgeCases ends in 0x55, so the call fails after the bytes were
    // copied out.
    EXPECT_EQ(k5_.Cal_New(plain.data(), out.data(), path()), ErrArgument);
    EXPECT_EQ(out, (Block{9, 8, 7, 6, 5, 4, 3, 2}));
}

// Texts of every block shape: the key's EncString equals Crypto++'s TEA and
// vexlan's StrEnc, and the bridge's DecString gives the text back.
TEST_F(K5CipherTest, TextsEncipheredByTheKey) {
    ASSERT_EQ(k5_.SetCal_2(kKeyText, path()), ErrNone);
    ASSERT_EQ(k5_.SetCal_New(kKeyText, path()), ErrNone);
    const Key key = KeyOf(FromHex(kKeyText));
    // The lengths lie around the block size. With its NUL, a text of 7 fills one block exactly, 8
    // leaves one byte over, 15 fills two blocks, and 0 is padded to a whole block.
    for (std::size_t length : {0, 7, 8, 11, 15, 20, 100}) {
        SCOPED_TRACE(length);
        const std::string text = TextOfLength(length);
        const std::size_t total = std::max<std::size_t>(length + 1, 8);
        // Two digits a byte and the terminator, with no room to spare.
        std::string out(2 * total + 1, 'x');
        sim_.ClearLog(key_.id);
        ASSERT_EQ(k5_.EncString(text.c_str(), out.data(), path()), ErrNone);
        EXPECT_EQ(out, UpperHex(ReferenceBlockText(text, key)) + '\0');
        // Only whole blocks go to the key. A text of 20 has 21 bytes: two requests for the first
        // 16, and the 5 left over are never sent.
        EXPECT_EQ(Sent().size(), total / 8);

        std::string host(out.size(), 'x');
        StrEnc(text.c_str(), host.data(), kKeyText);
        EXPECT_EQ(host, out);

        // One byte longer than the text needs, to catch a write past the end.
        std::string back(total + 1, 'x');
        K5::DecString(out.c_str(), back.data(), kKeyText);
        const std::vector<unsigned char> block_text = BlockTextOf(text);
        EXPECT_EQ(Bytes(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(total)), block_text);
        EXPECT_EQ(back[total], 'x') << "DecString added a NUL";

        std::string by_new(out.size(), 'x');
        // Both slots hold the same key here, so the texts must be equal, and only the command byte
        // shows which slot was used.
        ASSERT_EQ(k5_.EncString_New(text.c_str(), by_new.data(), path()), ErrNone);
        EXPECT_EQ(by_new, out);
        EXPECT_EQ(Sent().back()[1], 0x0C);
    }
}

TEST_F(K5CipherTest, TextEdgeCases) {
    // A missing text is the empty text: one block of zeros.
    std::string out(17, 'x');
    ASSERT_EQ(k5_.EncString(nullptr, out.data(), path()), ErrNone);
    EXPECT_EQ(out, UpperHex(ReferenceBlockText("", Key{})) + '\0');

    // A failing block leaves out_hex as it was and sends no later block.
    const std::string text = TextOfLength(20);
    // 20 characters and a NUL make 21 bytes, so 42 digits and a terminator.
    std::string untouched(43, 'x');
    sim_.ClearLog(key_.id);
    // The first block is answered as done and the second isn't. The digits of the first must not
    // appear in the output, so a caller never sees a partly enciphered text.
    sim_.ScriptAnswer(key_.id, Concat(Bytes(8, 0), {0x55}));
    sim_.ScriptAnswer(key_.id, Bytes(9, 0));
    EXPECT_EQ(k5_.EncString(text.c_str(), untouched.data(), path()), ErrArgument);
    EXPECT_EQ(untouched, std::string(43, 'x'));
    EXPECT_EQ(Sent().size(), 2u);
    // A path that can't be opened fails with its own code, and the output is left alone here too.
    EXPECT_EQ(k5_.EncString(text.c_str(), untouched.data(), "/dev/hidraw-none"), ErrOpen);
    EXPECT_EQ(untouched, std::string(43, 'x'));
}

// The bridge converts an odd last digit alone and deciphers whole blocks of
// digit pairs only; vexlan drops that digit.
TEST_F(K5CipherTest, DecStringOfOddAndShortTexts) {
    const Key key = KeyOf(FromHex(kKeyText));
    const std::string sixteen = "0123456789ABCDEF";
    const Bytes pairs = FromHex(sixteen);
    Block first;
    std::copy(pairs.begin(), pairs.end(), first.begin());
    const Block deciphered = ReferenceDecipher(first, key);
    const Bytes deciphered_bytes(deciphered.begin(), deciphered.end());
    // Fifteen digits are seven pairs and a lone E: less than a block of pairs, so nothing is
    // deciphered and 0E is added as the eighth byte. With 17 digits the first 16 are deciphered
    // and the 7 becomes 07. A pair after the block, 7A, is converted as it stands in both
    // libraries.
    const struct {
        std::string hex;
        Bytes bridge;   // bytes written, then the next left untouched
        std::size_t vexlan_written;
    } cases[] = {
        {"0123456789ABCDE", FromHex("0123456789ABCD0E"), 7},
        {sixteen, deciphered_bytes, 8},
        {sixteen + "7", Concat(deciphered_bytes, {0x07}), 8},
        {sixteen + "7A", Concat(deciphered_bytes, {0x7A}), 9},
        {"", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        Bytes out(20, 0xEE);
        K5::DecString(c.hex.c_str(), reinterpret_cast<char*>(out.data()), kKeyText);
        EXPECT_EQ(Slice(out, 0, c.bridge.size()), c.bridge);
        // The byte after the expected ones must keep its fill, which shows that no terminator is
        // added.
        EXPECT_EQ(out[c.bridge.size()], 0xEE);

        Bytes by_vexlan(20, 0xEE);
        ::DecString(c.hex.c_str(), reinterpret_cast<char*>(by_vexlan.data()), kKeyText);
        // Only the extent of vexlan's output is checked: for 17 digits it stops after 8 bytes, one
        // short of the bridge.
        EXPECT_EQ(by_vexlan[c.vexlan_written], 0xEE);
    }
    Bytes out(4, 0xEE);
    // A null hex text writes nothing, just like the empty one.
    K5::DecString(nullptr, reinterpret_cast<char*>(out.data()), kKeyText);
    EXPECT_EQ(out, Bytes(4, 0xEE));
}

TEST_F(K5CipherTest, SoftwareTeaAgainstCryptopp) {
    const Key keys[] = {Key{}, KeyOf(FromHex(kKeyText)), KeyOf(Bytes(16, 0xFF))};
    const Block blocks[] = {Block{}, Block{1, 2, 3, 4, 5, 6, 7, 8}, Block{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    for (const Key& key : keys) {
        for (const Block& plain : blocks) {
            // Both functions work in place, so the copy keeps plain for the comparison.
            // Deciphering what was just enciphered must give it back.
            Block block = plain;
            K5::EncBySoft(block.data(), key.data());
            EXPECT_EQ(block, ReferenceEncipher(plain, key));
            K5::DecBySoft(block.data(), key.data());
            EXPECT_EQ(block, plain);
        }
    }
}

TEST_F(K5CipherTest, EveryOperationWaitsForTheLock) {
    Block block{};
    // "abc" with its NUL is padded to one block of 8 bytes, which is 16 digits and a terminator.
    std::string out(17, 'x');
    const NamedCall calls[] = {
        {"Cal", [&] { return k5_.Cal(block.data(), block.data(), path()); }},
        {"Cal_New", [&] { return k5_.Cal_New(block.data(), block.data(), path()); }},
        {"SetCal_2", [&] { return k5_.SetCal_2(kKeyText, path()); }},
        {"SetCal_New", [&] { return k5_.SetCal_New(kKeyText, path()); }},
        {"EncString", [&] { return k5_.EncString("abc", out.data(), path()); }},
        {"EncString_New", [&] { return k5_.EncString_New("abc", out.data(), path()); }},
    };
    // The calls hold references to block and out, so they have to run while both are in scope.
    for (const auto& c : calls) ExpectWaitsForTheLock(c);
}

TEST_F(K5CipherTest, OperationsOverTheKeysDrive) {
    const Bytes key = FromHex(kKeyText);
    const Block plain = {1, 2, 3, 4, 5, 6, 7, 8};
    Block out{};
    ASSERT_EQ(k5_.SetCal_2(kKeyText, PlugKeyDrive(sim_, key_).c_str()), ErrNone);
    EXPECT_EQ(Region("cal_key"), key);
    const auto traffic = DriveTraffic(sim_, key_);
    // Two requests with an entry after each, which is why the halves are compared at 0 and 2.
    ASSERT_EQ(traffic.size(), 4u);
    // Over the drive the request is as long as handed: 11 bytes after byte 0.
    EXPECT_EQ(traffic[0].second, FromHex("000900 FEDCBA9876543210 00"));
    // The order of the halves is the same as over HID: index 01 carries the first half.
    EXPECT_EQ(traffic[2].second, FromHex("000901 0123456789ABCDEF 00"));
    sim_.Remove(sim_.List().back().id);
    ExpectOverTheDrive(sim_, key_, {
        {"Cal", [&](const char* d) { return k5_.Cal(plain.data(), out.data(), d); },
         FromHex("0008 0102030405060708"), 10},
    });
    // The block came back over the drive, yet it was enciphered with the key loaded above, so both
    // ways in reach the same slot.
    EXPECT_EQ(out, ReferenceEncipher(plain, KeyOf(key)));
}

}  // namespace
}  // namespace k5test
