// The device SM2 text and piece forms through the shipped library: key
// texts, data and texts of any length in 128-byte pieces and 225-byte slots,
// each slot checked with OpenSSL or the bridge's software module.
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "sm2_fixture.h"
#include "vexlan.h"

namespace k5test {
namespace {

using sm2test::Hex;

// The lengths sit on and beside the 128-byte piece boundary. 1000 needs eight pieces, the last of
// 104 bytes.
constexpr std::size_t kLengths[] = {0, 1, 127, 128, 129, 255, 256, 1000};

// Each started piece adds 97 bytes, and the division rounds up. For 129 plain bytes that is two
// pieces, 2 * 97 + 129 = 323, and for 0 it is 0.
std::size_t CipherSize(std::size_t plain) { return (plain + 127) / 128 * 97 + plain; }

// Printable and never NUL, so a text of any length.
std::string Text(std::size_t length) {
    std::string text;
    // The characters run from '!' to 'z' and repeat every 90, which does not divide 128, so
    // neighbouring pieces differ and swapped ones would be noticed.
    for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('!' + i % 90));
    return text;
}

class Sm2TextFormsTest : public Sm2Test {
protected:
    // The plain length of each piece the key was asked to encipher.
    std::vector<std::size_t> EncipheredPieces() const {
        std::vector<std::size_t> pieces;
        for (const Bytes& report : Sent()) {
            // Other commands in the same log are passed over. Byte 2 of an encipher request is its
            // plain length.
            if (report[1] == CmdSM2Enc) pieces.push_back(report[2]);
        }
        return pieces;
    }
};

// The split the library has to make: full pieces of 128 and then the rest. 129 gives 128 and 1,
// 256 gives 128 twice, and 0 gives no piece at all.
std::vector<std::size_t> ExpectedPieces(std::size_t length) {
    std::vector<std::size_t> pieces;
    for (std::size_t done = 0; done < length; done += 128) pieces.push_back(std::min<std::size_t>(128, length - done));
    return pieces;
}

TEST_F(Sm2TextFormsTest, GeneratedKeyTextsAreThePairTheKeyKeeps) {
    // Room for 64 digits, the NUL and one guard character, which has to keep its '#'.
    char priv[66], x[66], y[66];
    for (char* text : {priv, x, y}) std::fill_n(text, 66, '#');
    ASSERT_EQ(QV_GenKeyPair(priv, x, y, path()), ErrNone);
    for (const char* text : {priv, x, y}) {
        EXPECT_EQ(std::string(text).size(), 64u);
        EXPECT_EQ(text[65], '#') << "written past the 65-byte text";
    }
    EXPECT_EQ(priv, Hex(Region("sm2_private_key")));
    // The key stores the public key as x followed directly by y.
    EXPECT_EQ(std::string(x) + y, Hex(Region("sm2_public_key")));
    EXPECT_TRUE(sm2test::IsKeyPair({priv, x, y}));

    char read_x[65], read_y[65];
    Bytes id(80, kUntouched);
    ASSERT_EQ(Get_SM2_PubKey(read_x, read_y, id.data(), path()), ErrNone);
    EXPECT_STREQ(read_x, x);
    EXPECT_STREQ(read_y, y);
    EXPECT_EQ(id, Bytes(80, 0));
}

TEST_F(Sm2TextFormsTest, KeyTextsFillTheValueFromItsFirstByte) {
    const std::string digits = "00112233445566778899AABBCCDDEEFF0123456789abcdefFEDCBA9876543210";
    struct Case {
        const char* name;
        // Left empty, it makes the call pass a null pointer, which is a case of its own and not
        // the same as an empty text.
        std::optional<std::string> text;
        Bytes stored;
    };
    // Digits are read in pairs from the front and whatever is missing at the end becomes zero, so
    // a short text is not aligned to the right as a number would be. 62 digits give 31 bytes and
    // then a 0. "zz11" gives 00 11 and 30 zeros. Malformed text is not reported: each case expects
    // ErrNone.
    const Case cases[] = {
        {"64 digits, either case", digits, FromHex(digits)},
        {"62 digits", digits.substr(0, 62), Concat(FromHex(digits.substr(0, 62)), {0})},
        {"63 digits: the odd one unused", digits.substr(0, 63), Concat(FromHex(digits.substr(0, 62)), {0})},
        {"70 digits: only 64 count", digits + "ABCDEF", FromHex(digits)},
        {"no hex digits read as 0", "zz11", Concat(FromHex("0011"), Bytes(30, 0))},
        {"null", std::nullopt, Bytes(32, 0)},
    };
    const std::string x = Hex(Pattern(32, 1)), y = Hex(Pattern(32, 2));
    const Bytes id = Pattern(80, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Set_SM2_KeyPair(c.text ? c.text->c_str() : nullptr, x.c_str(), y.c_str(), id.data(), path()),
                  ErrNone);
        EXPECT_EQ(Region("sm2_private_key"), c.stored);
        EXPECT_EQ(Hex(Region("sm2_public_key")), x + y);
        EXPECT_EQ(Region("sm2_user_id"), id);
    }
    // A null x stores 32 zeros, and the text of x passed as y lands in the second half. The null
    // id overwrites the one stored by the loop with zeros instead of keeping it.
    ASSERT_EQ(Set_SM2_KeyPair(digits.c_str(), nullptr, x.c_str(), nullptr, path()), ErrNone);
    EXPECT_EQ(Region("sm2_public_key"), Concat(Bytes(32, 0), Pattern(32, 1)));
    EXPECT_EQ(Region("sm2_user_id"), Bytes(80, 0));

    // 64 digits may fill the caller's buffer with no NUL after them.
    const auto unterminated = std::make_unique<char[]>(64);
    std::memcpy(unterminated.get(), digits.data(), 64);
    ASSERT_EQ(Set_SM2_KeyPair(unterminated.get(), x.c_str(), y.c_str(), id.data(), path()), ErrNone);
    EXPECT_EQ(Region("sm2_private_key"), FromHex(digits));
}

TEST_F(Sm2TextFormsTest, KeyTextsAfterAFailureAreZeroDigits) {
    const std::string zeros(64, '0');
    char priv[65], x[65], y[65];
    // Even when the key cannot be opened the outputs become valid texts of 64 zero digits, so the
    // result alone shows that there is no key.
    EXPECT_EQ(QV_GenKeyPair(priv, x, y, "/dev/no-such-key"), ErrOpen);
    for (const char* text : {priv, x, y}) EXPECT_EQ(text, zeros);

    std::fill_n(x, 65, '#');
    std::fill_n(y, 65, '#');
    // A null id also fails, but the two texts are still set to zeros. This differs from a null
    // text below, where the other texts are left as they were.
    EXPECT_EQ(Get_SM2_PubKey(x, y, nullptr, path()), ErrArgument);
    EXPECT_EQ(x, zeros);
    EXPECT_EQ(y, zeros);

    // A null text is refused before the key is asked, and nothing is written.
    std::fill_n(priv, 65, '#');
    EXPECT_EQ(QV_GenKeyPair(priv, nullptr, y, path()), ErrArgument);
    EXPECT_EQ(Get_SM2_PubKey(nullptr, y, Pattern(80).data(), path()), ErrArgument);
    EXPECT_EQ(priv[0], '#');
    EXPECT_TRUE(sim_.Log(key_.id).empty());
    EXPECT_EQ(Region("sm2_private_key"), Bytes(32, 0));
}

TEST_F(Sm2TextFormsTest, TextsRoundTripAndDecipherInSoftware) {
    // The texts are not const because the software call below is given a writable pointer to the
    // private key text.
    sm2test::KeyTexts texts = StoreOpenSslPair();
    for (std::size_t length : kLengths) {
        SCOPED_TRACE(testing::Message() << length << " characters");
        sim_.ClearLog(key_.id);
        const std::string text = Text(length);
        // The closing NUL is enciphered with the text, so 127 characters just fill one piece and
        // 128 already need a second of one byte. The hex form takes two digits per byte, then a
        // NUL and here a guard character.
        const std::size_t size = CipherSize(length + 1);
        std::string hex(2 * size + 2, '#');
        ASSERT_EQ(SM2_EncString(text.c_str(), hex.data(), path()), ErrNone);
        EXPECT_EQ(std::string(hex.c_str()).size(), 2 * size);
        EXPECT_EQ(hex[2 * size + 1], '#');
        EXPECT_EQ(EncipheredPieces(), ExpectedPieces(length + 1));

        // Room for the text, its NUL and a guard. The NUL comes out of the deciphered data, since
        // it was enciphered with the text.
        std::string software(length + 2, '#');
        EXPECT_EQ(SM2DecString(hex.data(), software.data(), texts.priv.data()), ErrNone);
        EXPECT_EQ(software, text + '\0' + '#');

        std::string device(length + 2, '#');
        ASSERT_EQ(SM2_DecString(hex.c_str(), device.data(), kFactoryPin.data(), path()), ErrNone);
        EXPECT_EQ(device, text + '\0' + '#');
    }
}

TEST_F(Sm2TextFormsTest, SoftwareTextsDecipherOnTheKey) {
    sm2test::KeyTexts texts = StoreOpenSslPair();
    for (std::size_t length : {0, 200, 1000}) {
        SCOPED_TRACE(length);
        const std::string text = Text(length);
        std::string hex(2 * CipherSize(length + 1) + 1, '#');
        ASSERT_EQ(SM2EncString(text.c_str(), hex.data(), texts.x.c_str(), texts.y.c_str()), ErrNone);
        std::string device(length + 2, '#');
        ASSERT_EQ(SM2_DecString(hex.c_str(), device.data(), kFactoryPin.data(), path()), ErrNone);
        EXPECT_EQ(device, text + '\0' + '#');
        // Lower-case hex and an odd last digit read the same.
        for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The last character of the string is the NUL the call wrote. Replacing it with a digit
        // leaves an odd number of digits, and the lone last one must be ignored.
        hex.pop_back();
        hex += "7";
        std::fill(device.begin(), device.end(), '#');
        ASSERT_EQ(SM2_DecString(hex.c_str(), device.data(), kFactoryPin.data(), path()), ErrNone);
        EXPECT_EQ(device, text + '\0' + '#');
    }
}

TEST_F(Sm2TextFormsTest, BuffersRoundTripAndEachSlotDeciphersWithOpenSsl) {
    StoreOpenSslPair();
    for (std::size_t length : kLengths) {
        SCOPED_TRACE(testing::Message() << length << " bytes");
        sim_.ClearLog(key_.id);
        // One byte more than needed, so the pointer is not null for length 0. The surplus byte is
        // not enciphered.
        const Bytes data = Pattern(length + 1);
        const std::size_t size = CipherSize(length);
        Bytes cipher(size + 1, kUntouched);
        ASSERT_EQ(SM2_EncBuf(data.data(), cipher.data(), static_cast<int>(length), path()), ErrNone);
        EXPECT_EQ(cipher[size], kUntouched);
        EXPECT_EQ(EncipheredPieces(), ExpectedPieces(length));
        // A full slot is 128 + 97 = 225 bytes and the last is shorter. For 129 bytes the second
        // slot starts at 225 and is 98 long. Each is a complete block of its own and can be
        // deciphered alone.
        for (std::size_t slot = 0, plain = 0; plain < length; slot += 225, plain += 128) {
            const std::size_t piece = std::min<std::size_t>(128, length - plain);
            EXPECT_EQ(sm2test::OpenSslDecrypt(openssl_key_.get(), sm2test::DerOfBlock(Slice(cipher, slot, piece + 97))),
                      Slice(data, plain, piece));
        }
        Bytes back(length + 1, kUntouched);
        ASSERT_EQ(SM2_DecBuf(cipher.data(), back.data(), static_cast<int>(size), kFactoryPin.data(), path()), ErrNone);
        EXPECT_EQ(back, Concat(Slice(data, 0, length), {kUntouched}));
    }
}

TEST_F(Sm2TextFormsTest, WhatNeedsNoExchangeSendsNone) {
    StoreOpenSslPair();
    Bytes buffer(8, kUntouched);
    char hex[8] = "#######";
    // Lengths of zero or less are success with nothing to do. A null, empty or one-digit hex text
    // likewise holds no whole byte, so those calls also return ErrNone.
    EXPECT_EQ(SM2_EncBuf(buffer.data(), buffer.data(), 0, path()), ErrNone);
    EXPECT_EQ(SM2_EncBuf(buffer.data(), buffer.data(), -5, path()), ErrNone);
    EXPECT_EQ(SM2_DecBuf(buffer.data(), buffer.data(), -1, kFactoryPin.data(), path()), ErrNone);
    EXPECT_EQ(SM2_DecString(nullptr, hex, kFactoryPin.data(), path()), ErrNone);
    EXPECT_EQ(SM2_DecString("", hex, kFactoryPin.data(), path()), ErrNone);
    EXPECT_EQ(SM2_DecString("A", hex, kFactoryPin.data(), path()), ErrNone);
    // Where there is something to process, a null pointer is an error. "00" is one byte, so the
    // missing PIN counts here.
    EXPECT_EQ(SM2_EncString(nullptr, hex, path()), ErrArgument);
    EXPECT_EQ(SM2_EncString("text", nullptr, path()), ErrArgument);
    EXPECT_EQ(SM2_EncBuf(nullptr, buffer.data(), 5, path()), ErrArgument);
    EXPECT_EQ(SM2_DecString("00", hex, nullptr, path()), ErrArgument);
    EXPECT_EQ(buffer, Bytes(8, kUntouched));
    EXPECT_STREQ(hex, "#######");
    EXPECT_TRUE(sim_.Log(key_.id).empty());
}

TEST_F(Sm2TextFormsTest, FirstFailingPieceEndsTheCallAndEarlierPiecesStay) {
    StoreOpenSslPair();
    // 200 bytes are enciphered as 128 and 72, giving slots of 225 and 169 bytes.
    const Bytes data = Pattern(200);
    Bytes cipher(CipherSize(200));
    ASSERT_EQ(SM2_EncBuf(data.data(), cipher.data(), 200, path()), ErrNone);

    // A last slot of 50 bytes is no block: the first slot is deciphered, the
    // second refused before it is sent.
    sim_.ClearLog(key_.id);
    Bytes out(200, kUntouched);
    // 275 = 225 + 50, and a block needs at least 97 bytes. The call reports the failure although
    // the first 128 bytes were already delivered, so the output of a failed call may be partly
    // filled.
    EXPECT_EQ(SM2_DecBuf(cipher.data(), out.data(), 275, kFactoryPin.data(), path()), ErrArgument);
    EXPECT_EQ(Slice(out, 0, 128), Slice(data, 0, 128));
    EXPECT_EQ(Slice(out, 128, 72), Bytes(72, kUntouched));
    EXPECT_EQ(Sent().size(), 1u);

    // A wrong PIN stops at the first piece.
    sim_.ClearLog(key_.id);
    EXPECT_EQ(SM2_DecBuf(cipher.data(), out.data(), static_cast<int>(cipher.size()), kWrongPin.data(), path()),
              ErrPinRefused);
    EXPECT_EQ(Sent().size(), 1u);

    // A key without a usable pair refuses the first piece; out_hex stays.
    sim_.WriteRegion(key_.id, "sm2_public_key", 0, Bytes(64, 0));
    std::string hex(700, '#');
    EXPECT_EQ(SM2_EncString(Text(200).c_str(), hex.data(), path()), ErrSM2Status);
    EXPECT_EQ(hex, std::string(700, '#'));
}

}  // namespace
}  // namespace k5test
