// The device SM2 commands in the forms callers hold: key values as hex texts
// of 64 digits, and data of any length cut into pieces that one report
// carries, each piece one exchange of its own.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "hex_text.h"
#include "sm2_command.h"

namespace k5 {
namespace {

// Two digits for each byte, so 64 for a 32-byte value; a buffer that receives such a text needs 65
// bytes.
constexpr std::size_t kKeyTextDigits = 2 * kSm2FieldSize;
// The size must suit both directions: 128 is within the 158 plain bytes NT_SM2_Enc accepts, and
// the 225-byte slot it becomes is within the 238 cipher bytes NT_SM2_Dec accepts. Changing it also
// moves every slot boundary, so data enciphered with another piece size no longer deciphers.
constexpr std::size_t kPlainPiece = 128;
constexpr std::size_t kCipherSlot = kPlainPiece + kSm2CipherOverhead;  // 225

using Sm2Value = std::array<unsigned char, kSm2FieldSize>;

// 64 digits and a NUL: the whole 65-byte text.
void WriteKeyText(char* text, const unsigned char* value) { WriteHexText(text, value, kSm2FieldSize); }

// Digit pairs from the start, at most the 64 digits a value holds; a text
// that fills all 64 needs no NUL after them.
Sm2Value ReadKeyText(const char* text) {
    Sm2Value value{};
    // The cap of 64 digits keeps the 32-byte value from being overrun. A short text fills only the
    // front: four digits set two bytes and the other 30 stay zero, and a null text gives all
    // zeros.
    if (text != nullptr) DigitPairsToBytes(text, strnlen(text, kKeyTextDigits), value.data());
    return value;
}

// Rounds the number of pieces up and adds 97 bytes for each one. For 300 plain bytes that is 427 /
// 128 = 3 pieces, so 3 * 97 + 300 = 591 bytes.
std::size_t CipherSize(std::size_t plain) {
    return (plain + kPlainPiece - 1) / kPlainPiece * kSm2CipherOverhead + plain;
}

// Plain and cipher offsets advance at different rates, 128 and 225. With 300 bytes the pieces are
// 128, 128 and 44, written at 0, 225 and 450, and the last one ends at 591, as CipherSize says. A
// failure ends the loop with the earlier pieces already in out.
int EncipherPieces(const unsigned char* in, unsigned char* out, std::size_t length, const char* path) {
    for (std::size_t plain = 0, slot = 0; plain < length; plain += kPlainPiece, slot += kCipherSlot) {
        const auto piece = static_cast<unsigned char>(std::min(length - plain, kPlainPiece));
        const int result = NT_SM2_Enc(in + plain, out + slot, piece, path);
        if (result != ErrNone) return result;
    }
    return ErrNone;
}

// Walks the slots EncipherPieces laid down: 591 cipher bytes split into 225, 225 and 141 and give
// back 128, 128 and 44. A last slot shorter than 97 bytes is refused by NT_SM2_Dec, by which time
// the pieces before it have been deciphered into out.
int DecipherPieces(const unsigned char* in, unsigned char* out, std::size_t length, const unsigned char* pin,
                   const char* path) {
    for (std::size_t slot = 0, plain = 0; slot < length; slot += kCipherSlot, plain += kPlainPiece) {
        // At most 225, so the cast to the one-byte count loses nothing.
        const auto piece = static_cast<unsigned char>(std::min(length - slot, kCipherSlot));
        const int result = NT_SM2_Dec(in + slot, out + plain, piece, pin, path);
        if (result != ErrNone) return result;
    }
    return ErrNone;
}

// A zeroed buffer the size of a caller's text, or null when there is no room.
std::unique_ptr<unsigned char[]> Buffer(std::size_t size) {
    return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[size]());
}

}  // namespace
}  // namespace k5

extern "C" {

VEXLAN_API int QV_GenKeyPair(char* priv_hex, char* x_hex, char* y_hex, const char* path) {
    using namespace k5;
    if (priv_hex == nullptr || x_hex == nullptr || y_hex == nullptr) return ErrArgument;
    Sm2Value priv{};
    std::array<unsigned char, kSm2PointSize> point{};
    const int result = NT_GenKeyPair(priv.data(), point.data(), path);
    // The texts are written whatever the result was. The arrays began as zeros, so a call that
    // filled neither of them yields 64 zero digits in each text; callers must go by the return
    // value.
    WriteKeyText(priv_hex, priv.data());
    // The point's byte 0 is its format byte, so X starts at 1 and Y at 33.
    WriteKeyText(x_hex, point.data() + 1);
    WriteKeyText(y_hex, point.data() + 1 + kSm2FieldSize);
    return result;
}

// A null key text turns into a zero value here, so the null test in NT_Set_SM2_KeyPair can only
// trip on path. A null user_id is sent as zeros.
VEXLAN_API int Set_SM2_KeyPair(const char* priv_hex, const char* x_hex, const char* y_hex,
                               const unsigned char* user_id, const char* path) {
    using namespace k5;
    const Sm2Value priv = ReadKeyText(priv_hex);
    const Sm2Value x = ReadKeyText(x_hex);
    const Sm2Value y = ReadKeyText(y_hex);
    return NT_Set_SM2_KeyPair(priv.data(), x.data(), y.data(), user_id, path);
}

VEXLAN_API int Get_SM2_PubKey(char* x_hex, char* y_hex, unsigned char* user_id, const char* path) {
    using namespace k5;
    // Only the two texts written here are tested; a null user_id or path comes back as ErrArgument
    // from NT_Get_SM2_PubKey.
    if (x_hex == nullptr || y_hex == nullptr) return ErrArgument;
    Sm2Value x{}, y{};
    const int result = NT_Get_SM2_PubKey(x.data(), y.data(), user_id, path);
    WriteKeyText(x_hex, x.data());
    WriteKeyText(y_hex, y.data());
    return result;
}

// out must hold len plus 97 bytes for each started piece of 128. A null in or out is caught on the
// first piece, where the offsets are still zero.
VEXLAN_API int SM2_EncBuf(const unsigned char* in, unsigned char* out, int len, const char* path) {
    if (len <= 0) return ErrNone;
    return k5::EncipherPieces(in, out, static_cast<std::size_t>(len), path);
}

VEXLAN_API int SM2_DecBuf(const unsigned char* in, unsigned char* out, int len, const unsigned char* pin,
                          const char* path) {
    if (len <= 0) return ErrNone;
    return k5::DecipherPieces(in, out, static_cast<std::size_t>(len), pin, path);
}

VEXLAN_API int SM2_EncString(const char* text, char* out_hex, const char* path) {
    using namespace k5;
    if (text == nullptr || out_hex == nullptr) return ErrArgument;
    // The NUL is enciphered with the text, which is how SM2_DecString gets a terminated result.
    // Even an empty text therefore costs one exchange and gives 98 bytes, or 196 digits.
    const std::size_t plain = TextLength(text) + 1;
    const std::size_t size = CipherSize(plain);
    auto cipher = Buffer(size);
    if (!cipher) return ErrArgument;
    const int result = EncipherPieces(reinterpret_cast<const unsigned char*>(text), cipher.get(), plain, path);
    if (result != ErrNone) return result;
    // Reached only when every piece succeeded, so a failed call leaves out_hex untouched. It takes
    // two digits for each cipher byte.
    WriteHexText(out_hex, cipher.get(), size);
    return ErrNone;
}

VEXLAN_API int SM2_DecString(const char* hex, char* out, const unsigned char* pin, const char* path) {
    using namespace k5;
    const std::size_t digits = TextLength(hex);
    // An odd last digit has no partner and is dropped.
    const std::size_t size = digits / 2;
    if (size == 0) return ErrNone;
    auto cipher = Buffer(size);
    if (!cipher) return ErrArgument;
    DigitPairsToBytes(hex, digits, cipher.get());
    // Plain bytes go straight into out and no NUL is added: the terminator is the one enciphered
    // with the text. If a later piece fails, out keeps the earlier ones.
    return DecipherPieces(cipher.get(), reinterpret_cast<unsigned char*>(out), size, pin, path);
}

VEXLAN_API int QvSetPin(const unsigned char* old_pin, const unsigned char* new_pin, const char* path) {
    return NT_Set_Pin(old_pin, new_pin, path);
}

}  // extern "C"
