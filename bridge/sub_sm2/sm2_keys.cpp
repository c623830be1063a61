/*
 * Draws a fresh key pair on the module's curve, has the library check it, and writes the private
 * number and both public coordinates as fixed-width hex; the curve must have been built first.
 */
#include "sm2_keys.h"

#include <openssl/crypto.h>

#include "k5.h"
#include "k5_result_codes.h"
#include "openssl_handles.h"
#include "sm2_curve.h"
#include "sm2_digests.h"

namespace sub_sm2 {
namespace {

// For d the field is a copy of the private key: it goes with the call.
void WriteKeyText(char* out, const BIGNUM* value) {
    // The padded field keeps leading zeros, so a value of 1 still gives 64 digits.
    unsigned char field[kFieldSize];
    BnToBigEndian32(value, field);
    K5::SwitchByte2Char(out, field, kFieldSize);
    OPENSSL_cleanse(field, sizeof field);
}

}  // namespace

int GenerateKeyPair(char* priv_hex, char* x_hex, char* y_hex) {
    EcKey key(EC_KEY_new());
    BigNum x = NewBigNum(), y = NewBigNum();
    if (!key || !x || !y) return ErrSM2Alloc;
    if (!EC_KEY_set_group(key.get(), SM2Group())) return ErrSM2KeyGroup;
    if (!EC_KEY_generate_key(key.get())) return ErrSM2GenKey;
    if (!EC_KEY_check_key(key.get())) return ErrSM2CheckKey;
    if (!EC_POINT_get_affine_coordinates_GFp(SM2Group(), EC_KEY_get0_public_key(key.get()), x.get(), y.get(),
                                             SM2BnCtx()))
        return ErrSM2Affine;
    // Each step that returns a code lies above, so a failure leaves the caller's three buffers
    // unwritten.
    WriteKeyText(priv_hex, EC_KEY_get0_private_key(key.get()));
    WriteKeyText(x_hex, x.get());
    WriteKeyText(y_hex, y.get());
    return ErrNone;
}

}  // namespace sub_sm2
