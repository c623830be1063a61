#include "hex_text.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#include "vexlan.h"

namespace k5 {
namespace {

// A key text carries at most 16 bytes.
constexpr std::size_t kKeyTextDigits = 32;

// The SM2 key texts that SwitchByte2Char fills are 64 digits long; it clears
// that much so that a shorter number still ends in NULs.
constexpr std::size_t kClearedHexBytes = 64;

// SwitchBigInteger2Byte reports every number as one of the 32-byte SM2
// values it serves, whatever the text held.
constexpr std::uint32_t kBigIntegerBytes = 32;

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? kSaturated : sum;
}

std::uint64_t SaturatingMultiply(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product;
    return __builtin_mul_overflow(a, b, &product) ? kSaturated : product;
}

// The two digits of every byte value, so that writing a byte is one look-up
// and one store: SM2 ciphertexts go out as hex texts of several KiB.
constexpr auto kHexPairs = [] {
    std::array<std::array<char, 2>, 256> pairs{};
    for (unsigned value = 0; value < pairs.size(); ++value) {
        pairs[value] = {NibbleToHexChar(value >> 4), NibbleToHexChar(value)};
    }
    return pairs;
}();

void WriteBigEndian32(std::uint32_t value, unsigned char* out) {
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

}  // namespace

unsigned HexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9') return static_cast<unsigned>(digit - '0');
    if (digit >= 'A' && digit <= 'F') return static_cast<unsigned>(digit - 'A' + 10);
    if (digit >= 'a' && digit <= 'f') return static_cast<unsigned>(digit - 'a' + 10);
    return 0;
}

std::size_t TextLength(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

void DigitPairsToBytes(const char* hex, std::size_t length, unsigned char* out) {
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        out[i / 2] = static_cast<unsigned char>(HexDigitValue(hex[i]) * 16 + HexDigitValue(hex[i + 1]));
    }
}

void WriteHexDigits(char* out, const unsigned char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) std::memcpy(out + 2 * i, kHexPairs[bytes[i]].data(), 2);
}

void WriteHexText(char* out, const unsigned char* bytes, std::size_t length) {
    if (out == nullptr) return;
    WriteHexDigits(out, bytes, length);
    out[2 * length] = '\0';
}

}  // namespace k5

extern "C" {

// Every digit counts with its weight in saturating arithmetic, so a long text
// whose leading digits are not all zero pins the result at 0xFFFFFFFF rather
// than wrapping to some unrelated password.
VEXLAN_API uint32_t HexToInt(const char* text) {
    using namespace k5;
    std::size_t length = TextLength(text);
    std::uint64_t sum = 0;
    std::uint64_t weight = 1;
    for (std::size_t k = 0; k < length; ++k) {
        sum = SaturatingAdd(sum, SaturatingMultiply(HexDigitValue(text[length - 1 - k]), weight));
        weight = SaturatingMultiply(weight, 16);
    }
    return static_cast<std::uint32_t>(sum);
}

VEXLAN_API void myconvert(const char* high, const char* low, unsigned char* out) {
    if (out == nullptr) return;
    k5::WriteBigEndian32(HexToInt(high), out);
    k5::WriteBigEndian32(HexToInt(low), out + 4);
}

VEXLAN_API void HexStringToByteArray(const char* hex, unsigned char* out) {
    if (hex == nullptr || out == nullptr) return;
    k5::DigitPairsToBytes(hex, k5::TextLength(hex), out);
}

// A key text may fill its buffer with all 32 digits and no NUL, so nothing
// past the 32nd character is read.
VEXLAN_API void HexStringToByteArrayEx(const char* hex, unsigned char* out) {
    using namespace k5;
    if (hex == nullptr || out == nullptr) return;
    DigitPairsToBytes(hex, strnlen(hex, kKeyTextDigits), out);
}

VEXLAN_API void SwitchChar2Byte(const char* hex, unsigned char* out) { HexStringToByteArray(hex, out); }

VEXLAN_API void SwitchBigInteger2Byte(const char* hex, unsigned char* out, uint32_t* out_len) {
    if (hex == nullptr || out == nullptr || out_len == nullptr) return;
    *out_len = k5::kBigIntegerBytes;
    SwitchChar2Byte(hex, out);
}

VEXLAN_API void SwitchByte2Char(char* out_hex, const unsigned char* in, int len) {
    using namespace k5;
    if (out_hex == nullptr || in == nullptr) return;
    std::memset(out_hex, 0, kClearedHexBytes);
    if (len > 0) WriteHexDigits(out_hex, in, static_cast<std::size_t>(len));
}

VEXLAN_API void ByteArrayToHexString(const unsigned char* in, char* out, int len) {
    if (in == nullptr || out == nullptr || len < 0) return;
    k5::WriteHexText(out, in, static_cast<std::size_t>(len));
}

}  // extern "C"
