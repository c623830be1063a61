// The hex forms every vexlan family reads and writes: digit values, digit
// pairs to bytes, and bytes to upper-case hex text. Callers of the library
// hand keys, passwords and data as hex texts, so no conversion here fails: a
// character that is no hex digit counts as 0.
#pragma once

#include <cstddef>

namespace k5 {

// '0'-'9', 'A'-'F' and 'a'-'f' give 0-15; any other byte gives 0.
unsigned HexDigitValue(char digit);

// 0-9 to '0'-'9', 10-15 to 'A'-'F'.
constexpr char NibbleToHexChar(unsigned nibble) { return "0123456789ABCDEF"[nibble & 0x0F]; }

// strlen that takes a missing text for an empty one.
std::size_t TextLength(const char* text);

// Writes length / 2 bytes to out, byte i from characters 2i and 2i + 1 of
// hex; an odd last character is ignored.
void DigitPairsToBytes(const char* hex, std::size_t length, unsigned char* out);

// Two upper-case digits per byte, high nibble first, and no NUL: for writers
// whose caller's buffer ends right after the digits.
void WriteHexDigits(char* out, const unsigned char* bytes, std::size_t length);

// The library's hex text: the digits of every byte, then a NUL
// (2 x length + 1 bytes). Writes nothing when out is null.
void WriteHexText(char* out, const unsigned char* bytes, std::size_t length);

}  // namespace k5
