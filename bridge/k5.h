// The Java bridge's device class. Its host conversions turn hex texts, bytes
// and password halves into one another; they reach no key and hold no state,
// so they are static and serve the SM2 module without a device object.
#pragma once

#include <cstdint>

class K5 {
public:
    // ---- host conversions ----------------------------------------------
    // Hex input is read case-insensitively and a byte that is no hex digit
    // counts as the digit 0; hex output is upper case. No null text is
    // tested: every caller hands over a text.

    // The number of the text's last 8 hex digits (0 for the empty text).
    static std::uint32_t HexToInt(const char* text);
    // The 8 password bytes of two halves: each half's number, big-endian.
    static void myconvert(const char* high, const char* low, unsigned char* out);
    // One byte per digit pair; an odd last digit becomes one more byte of
    // its own value, so out needs ceil(strlen / 2) bytes.
    static void HexStringToByteArray(const char* hex, unsigned char* out);
    // As HexStringToByteArray over at most the first 32 characters: at most
    // 16 bytes.
    static void HexStringToByteArrayEx(const char* hex, unsigned char* out);
    // One byte per digit pair; an odd last digit is ignored.
    static void SwitchChar2Byte(const char* hex, unsigned char* out);
    // Clears 64 bytes of out, then writes 2 * len digits and a NUL, so out
    // needs max(64, 2 * len + 1) bytes.
    static void SwitchByte2Char(char* out, const unsigned char* in, int len);
    // 2 * len digits and a NUL; len <= 0 leaves out untouched.
    static void ByteArrayToHexString(const unsigned char* in, char* out, int len);
    // A password half as 8 lower-case hex digits and a NUL (9 bytes).
    static void MakePasswordText(const char* text, char* out);
};
