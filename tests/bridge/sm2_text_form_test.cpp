// The text forms of the software SM2 encryption: a text with its NUL in
// pieces of 128 bytes, each in a 225-byte slot, carried as upper-case hex.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "sm2_test_support.h"

extern "C" int DecipherTextFromC(char* hex, char* out, char* priv_hex);

namespace sm2test {
namespace {

std::size_t EncipheredSize(std::size_t text_length) {
    std::size_t plain = text_length + 1;
    return (plain + 127) / 128 * 97 + plain;
}

struct HexText {
    int result;
    std::string hex;
};

// out_hex has exactly the room the interface asks for, plus guard bytes.
HexText EncryptText(const std::string& text, const KeyTexts& key) {
    const std::size_t room = 2 * EncipheredSize(text.size()) + 1;
    std::vector<char> out(room + 8, '#');
    int result = SM2EncString(text.c_str(), out.data(), key.x.c_str(), key.y.c_str());
    EXPECT_EQ(std::string(out.begin() + static_cast<long>(room), out.end()), std::string(8, '#'));
    EXPECT_EQ(out[room - 1], '\0');
    return {result, std::string(out.data())};
}

struct PlainText {
    int result;
    std::vector<char> out;
};

PlainText DecryptText(std::string hex, const std::string& priv, std::size_t room) {
    std::vector<char> out(room + 8, '#');
    std::string key = priv;
    int result = SM2DecString(hex.data(), out.data(), key.data());
    EXPECT_EQ(std::string(out.begin() + static_cast<long>(room), out.end()), std::string(8, '#'));
    out.resize(room);
    return {result, out};
}

std::vector<char> WithNul(const std::string& text) { return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1); }

std::string Text(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

using TextFormTest = CurveTest;

struct SizeCase {
    std::size_t length;
    std::size_t digits;
};

TEST_F(TextFormTest, PiecesFillTheirSlotsAndComeBackWithTheirNul) {
    KeyTexts key = ModuleKey();
    const SizeCase cases[] = {{0, 196}, {1, 198}, {127, 450}, {128, 646}, {129, 648}, {300, 2 * (3 * 97 + 301)}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " characters");
        std::string text = Text(c.length);
        HexText hex = EncryptText(text, key);
        ASSERT_EQ(hex.result, ErrNone);
        EXPECT_EQ(hex.hex.size(), c.digits);
        EXPECT_EQ(hex.hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        PlainText back = DecryptText(hex.hex, key.priv, c.length + 1);
        EXPECT_EQ(back.result, ErrNone);
        EXPECT_EQ(back.out, WithNul(text));
    }
}

TEST_F(TextFormTest, LowerCaseHexReadsTheSame) {
    KeyTexts key = ModuleKey();
    std::string hex = EncryptText("lower case", key).hex;
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    PlainText back = DecryptText(hex, key.priv, 11);
    EXPECT_EQ(back.result, ErrNone);
    EXPECT_EQ(back.out, WithNul("lower case"));
}

// The hex is read in digit pairs: a lone last digit is dropped, and a
// character that is no hex digit weighs as a 0 digit would. A changed digit
// in the same place would fail the check value, so the reading shows.
TEST_F(TextFormTest, AnOddLastDigitIsDroppedAndANonHexCharacterReadsAsZero) {
    KeyTexts key = ModuleKey();
    const std::string text = Text(100);
    const std::string hex = EncryptText(text, key).hex;
    const std::size_t zero = hex.find('0', 2 * 65);  // a 0 digit past C1
    ASSERT_NE(zero, std::string::npos);
    std::string with_junk = hex;
    with_junk[zero] = 'z';
    std::string with_other_digit = hex;
    with_other_digit[zero] = '1';

    for (const std::string& read_the_same : {hex + "7", with_junk, with_junk + "F"}) {
        PlainText back = DecryptText(read_the_same, key.priv, text.size() + 1);
        EXPECT_EQ(back.result, ErrNone) << read_the_same.size() << " digits";
        EXPECT_EQ(back.out, WithNul(text));
    }
    EXPECT_EQ(DecryptText(with_other_digit, key.priv, text.size() + 1).result, ErrSM2Digest);
}

TEST_F(TextFormTest, TooShortAHexDeciphersNothing) {
    for (const char* hex : {"", "A"}) {
        PlainText back = DecryptText(hex, "1", 0);
        EXPECT_EQ(back.result, ErrNone) << hex;
    }
}

// The first failing piece ends the text; what came before it stays done.
TEST_F(TextFormTest, AFailingPieceEndsTheTextAndKeepsWhatCameBefore) {
    KeyTexts key = ModuleKey();
    HexText refused = EncryptText("text", {"", "zz", key.y});
    EXPECT_EQ(refused.result, ErrSM2Hex);
    EXPECT_EQ(refused.hex, std::string(2 * EncipheredSize(4), '0'));

    std::string text = Text(300);  // slots of 225, 225 and 142 bytes
    std::string hex = EncryptText(text, key).hex;
    PlainText cut = DecryptText(hex.substr(0, 2 * (225 + 225 + 50)), key.priv, 256 + 8);
    EXPECT_EQ(cut.result, ErrLengthRange);
    EXPECT_EQ(std::string(cut.out.data(), 256), text.substr(0, 256));

    hex[2 * (225 + 70)] = hex[2 * (225 + 70)] == '0' ? '1' : '0';  // in the second slot's C2
    PlainText changed = DecryptText(hex, key.priv, 301);
    EXPECT_EQ(changed.result, ErrSM2Digest);
    EXPECT_EQ(std::string(changed.out.data(), 128), text.substr(0, 128));
    EXPECT_EQ(std::string(changed.out.data() + 128 + 6, 122), text.substr(128 + 6, 122));
}

TEST_F(TextFormTest, CCallersReachTheDecoratedExport) {
    KeyTexts key = ModuleKey();
    std::string hex = EncryptText("from C", key).hex;
    std::vector<char> out(7, '#');
    std::string priv = key.priv;
    EXPECT_EQ(DecipherTextFromC(hex.data(), out.data(), priv.data()), ErrNone);
    EXPECT_EQ(out, WithNul("from C"));
}

}  // namespace
}  // namespace sm2test
