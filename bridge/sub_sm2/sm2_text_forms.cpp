/*
 * Cuts a text into pieces, enciphers each on its own and carries the slots as one hex string;
 * deciphering walks the same slots back. Both directions share the fixed piece and slot strides,
 * so piece i is found by multiplication alone. Both stop at the first failing piece and return its
 * code.
 */
#include "sm2_text_forms.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "k5.h"
#include "k5_result_codes.h"
#include "sm2_encryption.h"

namespace sub_sm2 {
namespace {

constexpr int kTextPiece = 128;
constexpr int kTextSlot = kTextPiece + kCipherOverhead;

using Buffer = std::unique_ptr<unsigned char[]>;

// Null when memory runs out, which callers turn into ErrSM2Alloc; the zeros matter because
// EncryptText converts the whole buffer even after a failure.
Buffer ZeroedBuffer(std::size_t size) { return Buffer(new (std::nothrow) unsigned char[size]()); }

std::size_t EncipheredSize(std::size_t plain) {
    // Rounds up: 201 bytes make 2 pieces, so 2 * 97 + 201 = 395, slots of 225 and 170.
    std::size_t pieces = (plain + kTextPiece - 1) / kTextPiece;
    return pieces * kCipherOverhead + plain;
}

}  // namespace

int EncryptText(const char* text, char* out_hex, const char* x_hex, const char* y_hex) {
    const std::size_t plain = std::strlen(text) + 1;
    const std::size_t size = EncipheredSize(plain);
    // The hex writer counts in int.
    if (size > (INT_MAX - 1) / 2) return ErrLengthRange;
    Buffer buffer = ZeroedBuffer(size);
    if (!buffer) return ErrSM2Alloc;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    int result = ErrNone;
    for (std::size_t i = 0; i * kTextPiece < plain && result == ErrNone; ++i) {
        auto piece = static_cast<int>(std::min<std::size_t>(kTextPiece, plain - i * kTextPiece));
        result = Encrypt(bytes + i * kTextPiece, piece, buffer.get() + i * kTextSlot, x_hex, y_hex);
    }
    K5::ByteArrayToHexString(buffer.get(), out_hex, static_cast<int>(size));
    return result;
}

int DecryptText(const char* hex, char* out, const char* priv_hex) {
    // Empty hex gives size 0, so the loop is skipped and out stays untouched.
    const std::size_t size = std::strlen(hex) / 2;
    Buffer buffer = ZeroedBuffer(size);
    if (!buffer) return ErrSM2Alloc;
    K5::SwitchChar2Byte(hex, buffer.get());
    auto* plain = reinterpret_cast<unsigned char*>(out);
    int result = ErrNone;
    for (std::size_t i = 0; i * kTextSlot < size && result == ErrNone; ++i) {
        auto slot = static_cast<int>(std::min<std::size_t>(kTextSlot, size - i * kTextSlot));
        // No NUL is added here; it arrives as the last enciphered byte.
        result = Decrypt(buffer.get() + i * kTextSlot, slot, plain + i * kTextPiece, priv_hex);
    }
    return result;
}

}  // namespace sub_sm2
