// The key's SM2 commands: one builder per command, and the operations the
// Java methods call, which turn texts into the commands' bytes, make the
// digests on the host and hold the lock around all their device traffic.
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "k5.h"
#include "k5_pieces.h"
#include "sm2_digests.h"

namespace {

using k5bridge::InPieces;

// The key's "done" in every SM2 status byte, the PIN status included.
constexpr unsigned char kSm2Done = 0x20;

constexpr int kFieldSize = 32;
constexpr int kPointSize = 1 + 2 * kFieldSize;
constexpr int kUserIdSize = 80;
constexpr int kPinSize = 16;
constexpr int kSignatureSize = 2 * kFieldSize;
// 65 + 32 = 97 bytes that each enciphered piece adds to its plain text, whatever the piece's
// length.
constexpr int kCipherOverhead = kPointSize + kFieldSize;  // C1 and C3
// What one report carries: an enciphering answer holds the status, the ok
// byte and n + 97 cipher bytes; a deciphering request 18 bytes before its
// cipher bytes.
constexpr int kLargestPlain = 257 - 2 - kCipherOverhead;  // 158
constexpr int kLargestCipher = 257 - 19;                  // 238
// The piece form of texts: 128 plain bytes to a slot of 225.
constexpr std::uint32_t kPlainPiece = 128;
// 128 + 97 = 225. Both piece sizes stay under the limits of one report (128 under 158, 225 under
// 238) and fit the one-byte length of the builders.
constexpr std::uint32_t kCipherSlot = kPlainPiece + kCipherOverhead;

// Room for the longest frames built here: a deciphering request of 238 + 19 = 257 bytes and an
// enciphering answer of 158 + 100 = 258.
constexpr int kFrameSize = 260;

// The first `width` bytes of a text, zeros after its end (a null text is
// all zeros).
void CopyTextField(const char* text, unsigned char* field, std::size_t width) {
    // Clearing first gives the padding. A text of width bytes or more fills the field completely
    // and leaves no NUL in it, so the field must be handled by its size and not as a string.
    std::memset(field, 0, width);
    if (text != nullptr) std::memcpy(field, text, strnlen(text, width));
}

// Digit pairs of at most the first 2 * size digits into a zeroed value, so
// a long text never runs past it.
void ReadHexValue(const char* hex, unsigned char* value, std::size_t size) {
    std::memset(value, 0, size);
    if (hex == nullptr) return;
    // Holds the digits of the largest value, 2 * 64, and a NUL that the zero initialisation
    // supplies; size must therefore not exceed kSignatureSize.
    char digits[2 * kSignatureSize + 1] = {};
    // A short text is not an error: the digits ABCD give the bytes AB CD and zeros up to size.
    std::memcpy(digits, hex, strnlen(hex, 2 * size));
    K5::SwitchChar2Byte(digits, value);
}

// 64 digits and a NUL of a 32-byte value, in a text cleared first.
void WriteKeyText(char* text, const unsigned char* value) {
    std::memset(text, 0, K5::kSm2KeyTextSize);
    K5::SwitchByte2Char(text, value, kFieldSize);
}

// One overhead for each started piece of 128. For 300 plain bytes that is (300 + 127) / 128 = 3
// pieces and 3 * 97 + 300 = 591 bytes, laid out as slots of 225, 225 and 141.
std::size_t CipherSize(std::size_t plain) { return (plain + kPlainPiece - 1) / kPlainPiece * kCipherOverhead + plain; }

// Zero-filled, and null instead of an exception when memory runs out; the callers turn null into
// ErrArgument.
std::unique_ptr<unsigned char[]> Buffer(std::size_t size) {
    return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[size]());
}

}  // namespace

// ---- command builders -------------------------------------------------------

int K5::CmdSetSM2KeyPair(const unsigned char* priv, const unsigned char* x, const unsigned char* y,
                         const char* user_id, const char* path) const {
    // Layout: code at 1, private value at 2, X at 34, Y at 66, user id at 98 to 177. The three
    // values are copied as full 32-byte blocks, so shorter ones must be padded by the caller.
    unsigned char request[kFrameSize] = {0, ::CmdSetSM2KeyPair};
    std::memcpy(request + 2, priv, kFieldSize);
    std::memcpy(request + 34, x, kFieldSize);
    std::memcpy(request + 66, y, kFieldSize);
    CopyTextField(user_id, request + 98, kUserIdSize);
    unsigned char answer[1] = {};
    const int result = OpenAndTransfer(request, 178, answer, 1, path);
    if (result != ErrNone) return result;
    return answer[0] == kSm2Done ? ErrNone : ErrSM2Status;
}

int K5::CmdGetSM2PubKey(unsigned char* x, unsigned char* y, unsigned char* user_id, const char* path) const {
    // SendReport copies the given length from request + 1, so the array must be one byte longer
    // than the length passed: 3 for 2 here. The fixed-size requests of CmdSetPin, CmdSign and
    // CmdVerify keep the same margin.
    const unsigned char request[3] = {0, ::CmdGetSM2PubKey, 0};
    unsigned char answer[146] = {};
    const int result = OpenAndTransfer(request, 2, answer, 146, path);
    if (result != ErrNone) return result;
    if (answer[0] != kSm2Done) return ErrSM2Status;
    std::memcpy(x, answer + 1, kFieldSize);
    std::memcpy(y, answer + 33, kFieldSize);
    // Copies 80 raw bytes without a terminator; Get_SM2_PubKey adds the NUL for its text.
    std::memcpy(user_id, answer + 65, kUserIdSize);
    return ErrNone;
}

int K5::CmdGenKeyPair(unsigned char* priv, unsigned char* point, const char* path) const {
    const unsigned char request[3] = {0, ::CmdGenKeyPair, 0};
    // 98 = one status byte, 32 private bytes and the 65-byte point, which starts at 33 with its
    // format byte.
    unsigned char answer[98] = {};
    const int result = OpenAndTransfer(request, 2, answer, 98, path);
    if (result != ErrNone) return result;
    if (answer[0] != kSm2Done) return ErrGenKeyPair;
    std::memcpy(priv, answer + 1, kFieldSize);
    std::memcpy(point, answer + 33, kPointSize);
    return ErrNone;
}

int K5::CmdSetPin(const unsigned char* old_pin, const unsigned char* new_pin, const char* path) const {
    unsigned char request[35] = {0, ::CmdSetPin};
    std::memcpy(request + 2, old_pin, kPinSize);
    std::memcpy(request + 18, new_pin, kPinSize);
    unsigned char answer[2] = {};
    const int result = OpenAndTransfer(request, 34, answer, 2, path);
    if (result != ErrNone) return result;
    // Byte 0 reports on the command and byte 1 on the PIN, so ErrPinRefused is returned only when
    // the command itself was done.
    if (answer[0] != kSm2Done) return ErrSM2Status;
    return answer[1] == kSm2Done ? ErrNone : ErrPinRefused;
}

int K5::CmdSM2Enc(const unsigned char* in, unsigned char* out, std::uint8_t n, const char* path) const {
    // The test also protects the buffers: an n of 255 would ask for 355 answer bytes, more than
    // the 260 of the frame.
    if (n > kLargestPlain) return ErrArgument;
    unsigned char request[kFrameSize] = {0, ::CmdSM2Enc, n};
    std::memcpy(request + 3, in, n);
    unsigned char answer[kFrameSize] = {};
    const int result = OpenAndTransfer(request, n + 3, answer, n + 100, path);
    if (result != ErrNone) return result;
    if (answer[0] != kSm2Done) return ErrSM2Status;
    // The ok byte is separate from the status: a done command can still have failed to encipher,
    // and out then stays untouched.
    if (answer[1] == 0) return ErrSM2Failed;
    std::memcpy(out, answer + 2, n + kCipherOverhead);
    return ErrNone;
}

int K5::CmdSM2Dec(const unsigned char* in, unsigned char* out, std::uint8_t n, const unsigned char* pin,
                  const char* path) const {
    // This must come before the lengths below are computed, since they subtract from n. The
    // smallest accepted value, 97, asks for 4 answer bytes and yields no plain bytes.
    if (n < kCipherOverhead) return ErrSM2Failed;
    if (n > kLargestCipher) return ErrArgument;
    unsigned char request[kFrameSize] = {0, ::CmdSM2Dec};
    std::memcpy(request + 2, pin, kPinSize);
    request[18] = n;
    std::memcpy(request + 19, in, n);
    unsigned char answer[kFrameSize] = {};
    const int result = OpenAndTransfer(request, n + 19, answer, n - 93, path);
    if (result != ErrNone) return result;
    // The PIN status sits in byte 2 here and is tested first, so a refused PIN is reported as such
    // even when the other two bytes also show a failure.
    if (answer[2] != kSm2Done) return ErrPinRefused;
    if (answer[1] == 0) return ErrSM2Failed;
    if (answer[0] != kSm2Done) return ErrSM2Status;
    std::memcpy(out, answer + 3, n - kCipherOverhead);
    return ErrNone;
}

int K5::CmdSign(const unsigned char* digest, unsigned char* signature, const unsigned char* pin,
                const char* path) const {
    unsigned char request[51] = {0, ::CmdSign};
    std::memcpy(request + 2, pin, kPinSize);
    std::memcpy(request + 18, digest, kFieldSize);
    unsigned char answer[66] = {};
    const int result = OpenAndTransfer(request, 50, answer, 66, path);
    if (result != ErrNone) return result;
    // The PIN status is byte 1 in this answer, not byte 2 as in CmdSM2Dec, and it again goes
    // before the command status.
    if (answer[1] != kSm2Done) return ErrPinRefused;
    if (answer[0] != kSm2Done) return ErrSM2Status;
    std::memcpy(signature, answer + 2, kSignatureSize);
    return ErrNone;
}

int K5::CmdVerify(const unsigned char* digest, const unsigned char* signature, std::int32_t* verdict,
                  const char* path) const {
    unsigned char request[99] = {0, ::CmdVerify};
    std::memcpy(request + 2, digest, kFieldSize);
    std::memcpy(request + 34, signature, kSignatureSize);
    unsigned char answer[3] = {};
    const int result = OpenAndTransfer(request, 98, answer, 3, path);
    if (result != ErrNone) return result;
    *verdict = answer[1];
    // ErrNone says that the command ran, not that the signature matched; the outcome is in
    // verdict. A failed exchange leaves verdict unwritten, so callers should set it beforehand or
    // test the result first.
    return answer[0] == kSm2Done ? ErrNone : ErrSM2Status;
}

// ---- operations -------------------------------------------------------------

int K5::QV_GenKeyPair(char* priv_hex, char* x_hex, char* y_hex, const char* path) const {
    // Zeroed because the texts below are made from these buffers even when the command failed.
    unsigned char priv[kFieldSize] = {};
    unsigned char point[kPointSize] = {};
    const int result = Locked([&] { return CmdGenKeyPair(priv, point, path); });
    WriteKeyText(priv_hex, priv);
    // The + 1 steps over the point's format byte, which is not handed to the caller.
    WriteKeyText(x_hex, point + 1);
    WriteKeyText(y_hex, point + 1 + kFieldSize);
    return result;
}

int K5::Set_SM2_KeyPair(const char* priv_hex, const char* x_hex, const char* y_hex, const char* user_id,
                        const char* path) const {
    // No initialiser is needed, as ReadHexValue clears each value. Null or short texts are not
    // refused: they go to the key padded with zeros.
    unsigned char priv[kFieldSize], x[kFieldSize], y[kFieldSize];
    ReadHexValue(priv_hex, priv, kFieldSize);
    ReadHexValue(x_hex, x, kFieldSize);
    ReadHexValue(y_hex, y, kFieldSize);
    return Locked([&] { return CmdSetSM2KeyPair(priv, x, y, user_id, path); });
}

int K5::Get_SM2_PubKey(char* x_hex, char* y_hex, char* user_id, const char* path) const {
    unsigned char x[kFieldSize] = {};
    unsigned char y[kFieldSize] = {};
    const int result =
        Locked([&] { return CmdGetSM2PubKey(x, y, reinterpret_cast<unsigned char*>(user_id), path); });
    // After a failure this is the only byte of user_id that changes, so the bytes before it are
    // still whatever the caller had there.
    user_id[kUserIdSize] = '\0';
    WriteKeyText(x_hex, x);
    WriteKeyText(y_hex, y);
    return result;
}

int K5::SM2_EncString(const char* text, char* out_hex, const char* path) const {
    const std::size_t plain = text == nullptr ? 0 : std::strlen(text);
    if (plain == 0) {
        *out_hex = '\0';
        return ErrNone;
    }
    // The conversion writes 2 * size digits and a NUL, so this is also the size the caller's
    // out_hex must be fit for.
    const std::size_t size = CipherSize(plain);
    // The hex text's length is an int of the conversion.
    if (size > std::numeric_limits<int>::max() / 2) return ErrArgument;
    auto cipher = Buffer(size);
    if (!cipher) return ErrArgument;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    return Locked([&] {
        // The limit on size bounds plain as well, so the narrowing loses nothing.
        const auto count = static_cast<std::uint32_t>(plain);
        const int result = InPieces(count, kPlainPiece, [&](std::uint32_t offset, std::uint8_t n) {
            // Offsets in the plain text are turned into slot offsets: the piece at 256 is number 2
            // and goes to 2 * 225 = 450.
            return CmdSM2Enc(bytes + offset, cipher.get() + offset / kPlainPiece * kCipherSlot, n, path);
        });
        // The text is written after a failure too. Slots that were not enciphered come out as zero
        // digits, so only the result tells whether out_hex is complete.
        std::memset(out_hex, 0, 2 * size + 1);
        ByteArrayToHexString(cipher.get(), out_hex, static_cast<int>(size));
        return result;
    });
}

int K5::SM2_DecString(const char* hex, unsigned char* out, const char* pin, const char* path) const {
    const std::size_t size = (hex == nullptr ? 0 : std::strlen(hex)) / 2;
    // Fewer than two digits count as nothing to decipher: ErrNone is returned, with out untouched
    // and the PIN not checked.
    if (size == 0) return ErrNone;
    if (size > std::numeric_limits<std::uint32_t>::max()) return ErrArgument;
    auto cipher = Buffer(size);
    if (!cipher) return ErrArgument;
    SwitchChar2Byte(hex, cipher.get());
    unsigned char pin_block[kPinSize];
    CopyTextField(pin, pin_block, kPinSize);
    return Locked([&] {
        // The reverse of SM2_EncString's layout: 591 bytes are taken as 225, 225 and 141, giving
        // 128, 128 and 44 plain bytes at 0, 128 and 256. Pieces deciphered before a failing one
        // are already in out.
        return InPieces(static_cast<std::uint32_t>(size), kCipherSlot, [&](std::uint32_t offset, std::uint8_t n) {
            return CmdSM2Dec(cipher.get() + offset, out + offset / kCipherSlot * kPlainPiece, n, pin_block, path);
        });
    });
}

int K5::QvSetPin(const char* old_pin, const char* new_pin, const char* path) const {
    // Only 16 bytes of each PIN count, so PINs that differ only after the 16th byte make the same
    // block. QvSign and SM2_DecString cut their PIN the same way, which keeps a longer PIN usable.
    unsigned char old_block[kPinSize], new_block[kPinSize];
    CopyTextField(old_pin, old_block, kPinSize);
    CopyTextField(new_pin, new_block, kPinSize);
    return Locked([&] { return CmdSetPin(old_block, new_block, path); });
}

int K5::QvSign(const char* message, char* signature_hex, const char* pin, const char* path) const {
    unsigned char digest[kFieldSize];
    // Hashing is done before the lock is taken, so a long message does not keep other users of the
    // key waiting; only the 32-byte digest travels.
    sub_sm2::SM3Text(message, digest);
    unsigned char pin_block[kPinSize];
    CopyTextField(pin, pin_block, kPinSize);
    unsigned char signature[kSignatureSize] = {};
    const int result = Locked([&] { return CmdSign(digest, signature, pin_block, path); });
    std::memset(signature_hex, 0, kSm2SignatureTextSize);
    // 64 bytes give 128 digits, and the cleared 129th byte ends the text. After a failure the
    // signature is still zeros, and so are its digits.
    ByteArrayToHexString(signature, signature_hex, kSignatureSize);
    return result;
}

int K5::QvVerfiy(const char* user_id, const char* message, const char* x_hex, const char* y_hex,
                 const char* signature_hex, std::int32_t* verdict, const char* path) const {
    unsigned char signature[kSignatureSize];
    ReadHexValue(signature_hex, signature, kSignatureSize);
    unsigned char user_digest[kFieldSize], e[kFieldSize];
    // x_hex and y_hex act only through this digest, since CmdVerify has no field for a public key.
    // The order is fixed: the user digest is an input of the signing digest.
    sub_sm2::SM2UserDigest(user_id, x_hex, y_hex, user_digest);
    sub_sm2::SM2SigningDigest(user_digest, message, e);
    return Locked([&] { return CmdVerify(e, signature, verdict, path); });
}
