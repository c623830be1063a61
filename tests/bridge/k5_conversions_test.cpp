// The bridge's hex and password conversions, where they differ from the key
// access library's twins: 32-bit weights, a lone last digit kept, NULs
// written, lower-case password texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "k5.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Filler for bytes a conversion must leave alone. No conversion checked against it here should
// yield 0xEE, so both a stray write and a missing one show up.
constexpr unsigned char kGuard = 0xEE;

struct NumberCase {
    const char* text;
    std::uint32_t value;
};

TEST(K5ConversionsTest, HexToIntCountsTheLastEightDigits) {
    // The loop below needs no length, because the text ends at its NUL. In "0x10" the x is no
    // digit and counts as 0 in its place, which leaves 1 * 16 + 0 = 16.
    const NumberCase cases[] = {
        {"", 0},
        {"ff", 255},
        {"FF", 255},
        {"G1", 1},      // a character that is no digit counts as 0
        {"0x10", 16},
        {"1234567890", 0x34567890},
        {"1234567890ABCDEF", 0x90ABCDEF},
        {"11234567890ABCDEF", 0x90ABCDEF},  // digits 9 or more from the end weigh nothing
    };
    for (const NumberCase& c : cases) EXPECT_EQ(K5::HexToInt(c.text), c.value) << c.text;
}

TEST(K5ConversionsTest, MyconvertGivesBothHalvesBigEndian) {
    unsigned char out[8];
    K5::myconvert("01234567", "89abcdef", out);
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
    // The buffer still holds the first result, so the four zeros prove that an empty half is
    // written out and not skipped. The other half has 11 digits, of which the last eight,
    // 23456789, count.
    K5::myconvert("", "FF123456789", out);
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{0, 0, 0, 0, 0x23, 0x45, 0x67, 0x89}));
}

// The output as it stands after a conversion into guard bytes.
template <typename Convert>
Bytes Converted(Convert convert, const std::string& hex, std::size_t room = 20) {
    // The converter gets no size, so the whole room is returned and compared. That checks the
    // bytes written and the untouched rest at once.
    Bytes out(room, kGuard);
    convert(hex.c_str(), out.data());
    return out;
}

Bytes WithGuards(Bytes bytes, std::size_t room = 20) {
    bytes.resize(room, kGuard);
    return bytes;
}

TEST(K5ConversionsTest, AnOddLastDigitBecomesAByteOfItsOwn) {
    // The lone C becomes 0x0C, the low half of its byte, and not 0xC0.
    EXPECT_EQ(Converted(K5::HexStringToByteArray, "ABC"), WithGuards({0xAB, 0x0C}));
    EXPECT_EQ(Converted(K5::HexStringToByteArray, "a1b2"), WithGuards({0xA1, 0xB2}));
    EXPECT_EQ(Converted(K5::HexStringToByteArray, ""), WithGuards({}));
    // SwitchChar2Byte ignores it.
    EXPECT_EQ(Converted(K5::SwitchChar2Byte, "ABC"), WithGuards({0xAB}));
}

TEST(K5ConversionsTest, HexStringToByteArrayExReadsAtMostThirtyTwoCharacters) {
    // 15 pairs and a lone 1, which becomes the sixteenth byte, 0x01.
    std::string digits31 = "0102030405060708090A0B0C0D0E0F1";
    Bytes sixteen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1};
    EXPECT_EQ(Converted(K5::HexStringToByteArrayEx, digits31), WithGuards(sixteen));
    sixteen.back() = 0x10;
    // With 33 characters the 1 pairs with the 0 to give 0x10, and the F after it is past the
    // limit. If it were read, a seventeenth byte 0x0F would replace a guard.
    EXPECT_EQ(Converted(K5::HexStringToByteArrayEx, digits31 + "0F"), WithGuards(sixteen));
    EXPECT_EQ(Converted(K5::HexStringToByteArrayEx, digits31 + "0FFFFFFFF"), WithGuards(sixteen));
}

TEST(K5ConversionsTest, SwitchByte2CharClearsSixtyFourBytesAndEndsItsDigits) {
    std::vector<char> out(70, '#');
    const unsigned char two[] = {0x0A, 0xFF};
    K5::SwitchByte2Char(out.data(), two, 2);
    EXPECT_EQ(std::string(out.data()), "0AFF");
    EXPECT_EQ(std::vector<char>(out.begin() + 4, out.begin() + 64), std::vector<char>(60, '\0'));
    EXPECT_EQ(std::string(out.begin() + 64, out.end()), "######");

    // 32 bytes fill all 64 cleared places with digits, so the closing NUL lands at index 64. A
    // caller's buffer therefore needs 65 characters for 32 bytes.
    Bytes thirty_two(32, 0x5C);
    K5::SwitchByte2Char(out.data(), thirty_two.data(), 32);
    std::string digits;
    for (int i = 0; i < 32; ++i) digits += "5C";
    EXPECT_EQ(std::string(out.data()), digits);
    EXPECT_EQ(out[64], '\0');
    EXPECT_EQ(out[65], '#');
}

TEST(K5ConversionsTest, ByteArrayToHexStringWritesNothingForNoBytes) {
    std::vector<char> out(10, '#');
    const unsigned char bytes[] = {0x00, 0x7F, 0x80};
    K5::ByteArrayToHexString(bytes, out.data(), 3);
    EXPECT_EQ(std::string(out.data()), "007F80");
    // Six digits and the NUL take indexes 0 to 6. Unlike SwitchByte2Char, this conversion clears
    // nothing beyond them.
    EXPECT_EQ(out[7], '#');
    std::vector<char> untouched(10, '#');
    K5::ByteArrayToHexString(bytes, untouched.data(), 0);
    // The count is signed, and a negative one acts like 0: not even a NUL is written, so the
    // caller's text stays as it was.
    K5::ByteArrayToHexString(bytes, untouched.data(), -1);
    EXPECT_EQ(untouched, std::vector<char>(10, '#'));
}

struct PasswordCase {
    const char* text;
    const char* password;
};

TEST(K5ConversionsTest, PasswordTextsAreEightLowerCaseDigits) {
    const PasswordCase cases[] = {
        {"ABC", "00000abc"},
        {"123456789A", "3456789a"},
        {"zz", "00000000"},
        {"", "00000000"},
    };
    for (const PasswordCase& c : cases) {
        // Eight digits and a NUL fill indexes 0 to 8, and the tenth character shows whether
        // anything is written beyond them.
        char out[10];
        std::fill(out, out + 10, '#');
        K5::MakePasswordText(c.text, out);
        EXPECT_STREQ(out, c.password) << c.text;
        EXPECT_EQ(out[9], '#');
    }
}

}  // namespace
