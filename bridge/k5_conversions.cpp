// Hex texts, bytes and password halves as the bridge's device operations and
// its SM2 module carry them.
#include <cstdio>
#include <cstring>

#include "k5.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Bad input is never reported: the pair "G7" simply reads as 0x07.
std::uint32_t DigitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
    return 0;
}

std::uint32_t PairValue(const char* pair) { return DigitValue(pair[0]) * 16 + DigitValue(pair[1]); }

// Digit pairs of the first n characters; an odd last digit becomes a byte
// of its own.
void PairsWithLoneDigit(const char* hex, std::size_t n, unsigned char* out) {
    // The test i + 1 < n keeps the loop off a lone last digit and also holds for n = 0. "ABC"
    // gives 0xAB here and then 0x0C from the line below.
    for (std::size_t i = 0; i + 1 < n; i += 2) out[i / 2] = static_cast<unsigned char>(PairValue(hex + i));
    if (n % 2 == 1) out[n / 2] = static_cast<unsigned char>(DigitValue(hex[n - 1]));
}

void WriteDigits(char* out, const unsigned char* in, int len) {
    for (int i = 0; i < len; ++i) {
        out[2 * i] = kHexDigits[in[i] >> 4];
        out[2 * i + 1] = kHexDigits[in[i] & 0x0F];
    }
    out[2 * len] = '\0';
}

void WriteBigEndian(std::uint32_t value, unsigned char* out) {
    // The shifts run 24, 16, 8, 0, so 0x12345678 is written as 12 34 56 78 whatever the host's
    // byte order.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

}  // namespace

std::uint32_t K5::HexToInt(const char* text) {
    // Weights are 32-bit, so digits 9 or more places from the end weigh 0.
    std::size_t n = std::strlen(text);
    std::uint32_t value = 0;
    // With nine digits the loop starts at index 1, so "123456789" gives 0x23456789.
    for (std::size_t i = n > 8 ? n - 8 : 0; i < n; ++i) value = value * 16 + DigitValue(text[i]);
    return value;
}

void K5::myconvert(const char* high, const char* low, unsigned char* out) {
    WriteBigEndian(HexToInt(high), out);
    WriteBigEndian(HexToInt(low), out + 4);
}

void K5::HexStringToByteArray(const char* hex, unsigned char* out) {
    PairsWithLoneDigit(hex, std::strlen(hex), out);
}

void K5::HexStringToByteArrayEx(const char* hex, unsigned char* out) {
    // The bounded length means a text of 32 or more characters needs no NUL within reach.
    PairsWithLoneDigit(hex, strnlen(hex, 32), out);
}

void K5::SwitchChar2Byte(const char* hex, unsigned char* out) {
    std::size_t pairs = std::strlen(hex) / 2;
    for (std::size_t i = 0; i < pairs; ++i) out[i] = static_cast<unsigned char>(PairValue(hex + 2 * i));
}

void K5::SwitchByte2Char(char* out, const unsigned char* in, int len) {
    // The clearing happens for every len, so a zero or negative one still leaves the empty text.
    std::memset(out, 0, 64);
    if (len > 0) WriteDigits(out, in, len);
}

void K5::ByteArrayToHexString(const unsigned char* in, char* out, int len) {
    // Without this test a length of 0 would write a NUL, and a negative one would write in front
    // of out.
    if (len > 0) WriteDigits(out, in, len);
}

void K5::MakePasswordText(const char* text, char* out) {
    // Nine bytes hold the padded digits and the NUL: "1F" becomes "0000001f".
    std::snprintf(out, 9, "%08x", static_cast<unsigned>(HexToInt(text)));
}
