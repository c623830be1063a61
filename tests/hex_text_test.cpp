// The hex conversions through the shipped libvexlan.so. Output buffers are
// pre-filled with a marker byte so that every test also sees what a
// conversion must leave alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vexlan.h"

namespace {

// The marker for unwritten bytes. It can also be a genuine result, as in the sixteen-byte key
// below, so the tests compare by position and do not search for it.
constexpr unsigned char kUntouched = 0xEE;

using Bytes = std::vector<unsigned char>;

struct HexToIntCase {
    const char* text;
    uint32_t value;
};

TEST(HexToInt, CountsTheLastEightDigitsAndSaturatesOnLongTexts) {
    // A character that is no hex digit counts as the digit 0, so "0x10" is 0010, or 16. Up to 64
    // bits of value the low 32 are kept: "1234567890" gives 0x34567890. Beyond that the result is
    // 0xFFFFFFFF. It is the value that decides, not the text's length: seventeen characters
    // starting with 0 or z still fit, seventeen starting with 1 do not, and a long run of leading
    // zeros does no harm.
    const HexToIntCase cases[] = {
        {nullptr, 0},
        {"", 0},
        {"ff", 255},
        {"FF", 255},
        {"G1", 1},
        {"0x10", 16},
        {"1234567890", 0x34567890},
        {"1234567890ABCDEF", 0x90ABCDEF},
        {"01234567890ABCDEF", 0x90ABCDEF},
        {"z1234567890ABCDEF", 0x90ABCDEF},
        {"11234567890ABCDEF", 0xFFFFFFFF},
        {"100000000000000000000000000000000", 0xFFFFFFFF},
        {"00000000000000000000000000000000000000000000000000000000000000000ABCD", 0xABCD},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexToInt(c.text), c.value) << (c.text ? c.text : "(null)");
    }
}

struct PasswordCase {
    const char* high;
    const char* low;
    Bytes password;
};

TEST(Myconvert, WritesBothHalvesBigEndian) {
    // Each half follows the HexToInt rules: null and empty text give zero, and "FF01234567" loses
    // its leading FF because only the last eight digits count.
    const PasswordCase cases[] = {
        {"01234567", "89abcdef", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
        {"", "", Bytes(8, 0)},
        {nullptr, "1", {0, 0, 0, 0, 0, 0, 0, 1}},
        {"FF01234567", "ffffffff", {0x01, 0x23, 0x45, 0x67, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        // One byte more than the password, to catch a write past the eighth.
        Bytes out(9, kUntouched);
        myconvert(c.high, c.low, out.data());
        Bytes expected = c.password;
        expected.push_back(kUntouched);
        EXPECT_EQ(out, expected) << (c.high ? c.high : "(null)") << " / " << c.low;
    }
}

struct PairCase {
    const char* hex;
    Bytes bytes;
};

// Converts into a buffer with room to spare and returns what was written
// before the first untouched byte, checking the rest stayed untouched.
template <typename Convert>
Bytes Converted(Convert convert, const char* hex, std::size_t expected_length) {
    // Longer than any result asked for here; the longest is eighteen bytes.
    Bytes out(48, kUntouched);
    convert(hex, out.data());
    // This loop finds writes that go too far. A conversion that stops too early shows in the
    // returned bytes, which then still hold the marker.
    for (std::size_t i = expected_length; i < out.size(); ++i) {
        EXPECT_EQ(out[i], kUntouched) << "byte " << i << " written for " << hex;
    }
    // The cut comes after the loop, since it throws away the bytes the loop examines.
    out.resize(expected_length);
    return out;
}

TEST(DigitPairs, ConvertWholePairsOnlyAndAgreeAcrossExports) {
    // A digit left without a partner is dropped, so "ABC" gives AB alone and "A" gives nothing. A
    // character that is no hex digit counts as 0, so "x7" gives 07. The last case has 36 digits
    // and gives 18 bytes, which shows that these two exports do not stop at sixteen.
    const PairCase cases[] = {
        {"", {}},
        {"A", {}},
        {"ABC", {0xAB}},
        {"a1b2", {0xA1, 0xB2}},
        {"zz", {0x00}},
        {"x7G0", {0x07, 0x00}},
        {"000102030405060708090a0b0c0d0e0f1011", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Converted(HexStringToByteArray, c.hex, c.bytes.size()), c.bytes) << c.hex;
        EXPECT_EQ(Converted(SwitchChar2Byte, c.hex, c.bytes.size()), c.bytes) << c.hex;
    }
}

TEST(DigitPairs, KeyFormStopsAfterThirtyTwoDigits) {
    const std::string digits = "00112233445566778899AABBCCDDEEFF0123456789";
    const Bytes key = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                       0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    // 40 and 33 digits are cut to the first 32, and 32 are taken whole, so all three give the same
    // sixteen bytes.
    for (std::size_t length : {40, 33, 32}) {
        EXPECT_EQ(Converted(HexStringToByteArrayEx, digits.substr(0, length).c_str(), 16), key) << length;
    }
    const Bytes fifteen(key.begin(), key.begin() + 15);
    // With 31 digits the last one has no partner. Fifteen bytes are written and the sixteenth is
    // not filled in, so a caller with a short text must set the rest of its key buffer itself.
    EXPECT_EQ(Converted(HexStringToByteArrayEx, digits.substr(0, 31).c_str(), 15), fifteen);
}

TEST(DigitPairs, BigIntegerFormReportsThirtyTwoBytes) {
    Bytes out(4, kUntouched);
    uint32_t length = 0;
    SwitchBigInteger2Byte("0102", out.data(), &length);
    EXPECT_EQ(out, (Bytes{0x01, 0x02, kUntouched, kUntouched}));
    // The reported length is 32 although two bytes were written, so it cannot serve as the number
    // of valid bytes in the buffer.
    EXPECT_EQ(length, 32u);
}

struct DigitsCase {
    Bytes in;
    int len;
    std::string digits;  // written from byte 0; the rest of 64 bytes must be 0
};

std::string Repeated(const std::string& digits, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += digits;
    return text;
}

TEST(SwitchByte2Char, ClearsSixtyFourBytesAndWritesNoNul) {
    // Lengths 0 and -1 still clear the 64 bytes. 32 bytes give exactly 64 digits with no
    // terminator behind them, and 40 bytes give 80 digits, so a caller must size the buffer for
    // the longer of the two extents.
    const DigitsCase cases[] = {
        {{0x0A, 0xFF}, 2, "0AFF"},
        {{0x0A, 0xFF}, 0, ""},
        {{0x0A, 0xFF}, -1, ""},
        {Bytes(32, 0x5A), 32, Repeated("5A", 32)},
        {Bytes(40, 0xC3), 40, Repeated("C3", 40)},
    };
    for (const auto& c : cases) {
        std::vector<char> out(96, static_cast<char>(kUntouched));
        SwitchByte2Char(out.data(), c.in.data(), c.len);
        // The end of what may be written: 64 for the short cases, 80 for the one with 40 bytes.
        // The template argument is spelled out because 64 is an int and size() is not.
        std::size_t written = std::max<std::size_t>(64, c.digits.size());
        // The length is given because the text has no terminator to stop at.
        EXPECT_EQ(std::string(out.data(), c.digits.size()), c.digits) << c.len;
        for (std::size_t i = c.digits.size(); i < 64; ++i) EXPECT_EQ(out[i], 0) << c.len << " byte " << i;
        for (std::size_t i = written; i < out.size(); ++i) {
            EXPECT_EQ(static_cast<unsigned char>(out[i]), kUntouched) << c.len << " byte " << i;
        }
    }
}

TEST(ByteArrayToHexString, WritesTwoUpperCaseDigitsPerByteAndOneNul) {
    struct Case {
        Bytes in;
        int len;
        std::string text;  // with its NUL; empty when nothing may be written
    };
    // The explicit lengths keep the NUL inside the expected string. Length 0 writes just that NUL,
    // while -1 writes nothing, so the buffer is then not a valid C string.
    const Case cases[] = {
        {{0x00, 0x7F, 0x80}, 3, std::string("007F80\0", 7)},
        {{0x00, 0x7F, 0x80}, 0, std::string("\0", 1)},
        {{0x00, 0x7F, 0x80}, -1, ""},
    };
    for (const auto& c : cases) {
        std::vector<char> out(16, static_cast<char>(kUntouched));
        ByteArrayToHexString(c.in.data(), out.data(), c.len);
        EXPECT_EQ(std::string(out.data(), c.text.size()), c.text) << c.len;
        // The byte right behind the expected text must still hold the marker. For length -1 that
        // is byte 0.
        EXPECT_EQ(static_cast<unsigned char>(out[c.text.size()]), kUntouched) << c.len;
    }
}

TEST(ByteArrayToHexString, MatchesPrintfForEveryByteValue) {
    Bytes all(256);
    std::string expected;
    for (int value = 0; value < 256; ++value) {
        all[value] = static_cast<unsigned char>(value);
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", value);
        expected += pair;
    }
    // Two digits for each of the 256 values and one place for the NUL. The fill is 'x', so the
    // terminator that ends the string in the comparison has to come from the conversion.
    std::vector<char> out(2 * all.size() + 1, 'x');
    ByteArrayToHexString(all.data(), out.data(), static_cast<int>(all.size()));
    EXPECT_EQ(std::string(out.data()), expected);
}

// Missing buffers are refused by writing nothing; a crash or a write through
// the one buffer that was given fails the test.
TEST(HexConversions, MissingBuffersWriteNothing) {
    Bytes out(8, kUntouched);
    const Bytes untouched = out;
    // Neither 0 nor the 32 that a successful call reports, so a write of either on a refused call
    // would show.
    uint32_t length = 7;
    HexStringToByteArray(nullptr, out.data());
    HexStringToByteArray("AB", nullptr);
    HexStringToByteArrayEx(nullptr, out.data());
    HexStringToByteArrayEx("AB", nullptr);
    SwitchChar2Byte(nullptr, out.data());
    SwitchChar2Byte("AB", nullptr);
    SwitchBigInteger2Byte(nullptr, out.data(), &length);
    SwitchBigInteger2Byte("AB", nullptr, &length);
    // A missing length output refuses the whole conversion: the bytes are not written either.
    SwitchBigInteger2Byte("AB", out.data(), nullptr);
    myconvert("1", "2", nullptr);
    EXPECT_EQ(out, untouched);
    EXPECT_EQ(length, 7u);

    // Room for the 64 bytes that SwitchByte2Char clears and one more. With a null source even that
    // clearing must not happen.
    std::vector<char> text(65, static_cast<char>(kUntouched));
    const std::vector<char> untouched_text = text;
    SwitchByte2Char(text.data(), nullptr, 2);
    SwitchByte2Char(nullptr, out.data(), 2);
    ByteArrayToHexString(nullptr, text.data(), 2);
    ByteArrayToHexString(out.data(), nullptr, 2);
    EXPECT_EQ(text, untouched_text);
}

}  // namespace
