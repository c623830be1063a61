/*
 * Computes the SM3 digests that signing and verifying start from: the user digest over identity,
 * curve and public key, and the signing digest built on it. Each digest function drives a context
 * of its own through start, updates and final, so calls share no state. StartUserDigest absorbs
 * the common prefix, and the two user digest functions differ only in how they turn x and y into
 * 32-byte fields.
 */
#include "sm2_digests.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "k5.h"
#include "sm2_curve.h"
#include "sm3.h"

namespace sub_sm2 {
namespace {

void AbsorbText(SM3Context& context, const char* text) {
    // Texts may be longer than one update takes.
    for (std::size_t left = std::strlen(text); left > 0;) {
        // The update count is an int, so a text of 3000000000 bytes goes in as 2147483647 and then
        // 852516353.
        int piece = static_cast<int>(std::min<std::size_t>(left, INT_MAX));
        SM3Update(context, reinterpret_cast<const unsigned char*>(text), piece);
        text += piece;
        left -= static_cast<std::size_t>(piece);
    }
}

void AbsorbHexField(SM3Context& context, const char* hex) {
    unsigned char field[kFieldSize];
    int width = HexToBigEndian32(hex, field);
    SM3Update(context, field, width);
}

void AbsorbNumberField(SM3Context& context, const BIGNUM* number) {
    unsigned char field[kFieldSize];
    BnToBigEndian32(number, field);
    SM3Update(context, field, kFieldSize);
}

// ENTL and the id are 16-bit counts: an id of 8192 bytes gives ENTL 0, and
// one of 65537 bytes contributes its first byte alone.
void StartUserDigest(SM3Context& context, const char* user_id) {
    auto length = static_cast<std::uint16_t>(std::strlen(user_id));
    auto entl = static_cast<std::uint16_t>(length * 8);
    // The bit count goes in high byte first: a 16-byte id gives 128 and the bytes 00 80.
    const unsigned char entl_bytes[2] = {static_cast<unsigned char>(entl >> 8), static_cast<unsigned char>(entl)};
    SM3Start(context);
    SM3Update(context, entl_bytes, 2);
    SM3Update(context, reinterpret_cast<const unsigned char*>(user_id), length);
    // The order a, b, Gx, Gy is fixed by the definition of Z; the caller must add the key's x and
    // y next, then finish.
    for (const char* curve_value : {kCurveA, kCurveB, kCurveGx, kCurveGy}) AbsorbHexField(context, curve_value);
}

}  // namespace

void SM3Text(const char* text, unsigned char* digest) {
    SM3Context context;
    SM3Start(context);
    AbsorbText(context, text);
    SM3Final(context, digest);
}

void SM3Pair(const unsigned char* first, const unsigned char* second, unsigned char* digest) {
    SM3Context context;
    SM3Start(context);
    SM3Update(context, first, kSM3DigestSize);
    SM3Update(context, second, kSM3DigestSize);
    SM3Final(context, digest);
}

void SM2UserDigest(const char* user_id, const char* x_hex, const char* y_hex, unsigned char* digest) {
    SM3Context context;
    StartUserDigest(context, user_id);
    AbsorbHexField(context, x_hex);
    AbsorbHexField(context, y_hex);
    SM3Final(context, digest);
}

// SignText uses this form: it is given only the private key, so it has x and y as numbers and no
// texts.
void SM2UserDigestOfKey(const char* user_id, const BIGNUM* x, const BIGNUM* y, unsigned char* digest) {
    SM3Context context;
    StartUserDigest(context, user_id);
    AbsorbNumberField(context, x);
    AbsorbNumberField(context, y);
    SM3Final(context, digest);
}

void SM2SigningDigest(const unsigned char* user_digest, const char* message, unsigned char* digest) {
    unsigned char message_digest[kSM3DigestSize];
    // Hashing the message first means the outer hash covers 64 bytes, whatever the message's
    // length.
    SM3Text(message, message_digest);
    SM3Pair(user_digest, message_digest, digest);
}

int HexToBigEndian32(const char* hex, unsigned char* field) {
    std::size_t pairs = std::min<std::size_t>(std::strlen(hex) / 2, kFieldSize);
    std::memset(field, 0, kFieldSize);
    for (std::size_t i = 0; i < pairs; ++i) {
        const char pair[3] = {hex[2 * i], hex[2 * i + 1], '\0'};
        // Right alignment: with two pairs they land in field[30] and field[31], after 30 zero
        // bytes.
        field[kFieldSize - pairs + i] = static_cast<unsigned char>(K5::HexToInt(pair));
    }
    return kFieldSize;
}

void BnToBigEndian32(const BIGNUM* number, unsigned char* field) {
    std::memset(field, 0, kFieldSize);
    BN_bn2binpad(number, field, kFieldSize);
}

}  // namespace sub_sm2
