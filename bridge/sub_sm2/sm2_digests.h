// The digests of the signature paths: SM3 of a text, the user digest Z of
// an identity and public key, and the signing digest e = SM3(Z || SM3(M)).
#pragma once

#include <openssl/bn.h>

namespace sub_sm2 {

constexpr int kFieldSize = 32;

// SM3 of the text's bytes, its NUL not included.
void SM3Text(const char* text, unsigned char* digest);
// SM3 of first's 32 bytes, then second's.
void SM3Pair(const unsigned char* first, const unsigned char* second, unsigned char* digest);
// Z for a public key given as two hex texts of at most 64 digits.
void SM2UserDigest(const char* user_id, const char* x_hex, const char* y_hex, unsigned char* digest);
// Z for a public key given as two numbers; the same Z as its texts give.
void SM2UserDigestOfKey(const char* user_id, const BIGNUM* x, const BIGNUM* y, unsigned char* digest);
// e for a message signed under a user digest.
void SM2SigningDigest(const unsigned char* user_digest, const char* message, unsigned char* digest);

// The text's digit pairs right-aligned in a 32-byte big-endian field (an odd
// last digit ignored, characters past the 64th too); returns the width to
// absorb, always 32.
int HexToBigEndian32(const char* hex, unsigned char* field);
// The number in a 32-byte big-endian field, zero bytes on the left.
void BnToBigEndian32(const BIGNUM* number, unsigned char* field);

}  // namespace sub_sm2
