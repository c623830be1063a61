// Keys that passed the key check, remembered so that calls repeating a key
// skip the work that only depends on it: d·G for a signing key and the
// check's n·PA for both kinds (each a full point multiplication). The last
// signing key and the last verifying key to pass are held, until the next
// one passes or the curve goes. Like the curve's work context they serve one
// call at a time: holding a new key frees the one a concurrent call of the
// same kind may still be using, which the module's one-thread rule excludes.
#pragma once

#include <openssl/bn.h>

#include <optional>

#include "openssl_handles.h"

namespace sub_sm2 {

// A key object on SM2Group() that passed EC_KEY_check_key, and the affine
// coordinates of its public key.
struct CheckedKey {
    EcKey key;
    BigNum x, y;
};

// A held key, valid until the next key of its kind is held or the curve goes.
struct HeldKey {
    const EC_KEY* key;
    const BIGNUM* x;
    const BIGNUM* y;
};

// The held signing key of private key d, or none.
std::optional<HeldKey> HeldSigningKey(const BIGNUM* d);
// The held verifying key of the public key (x, y), or none.
std::optional<HeldKey> HeldVerifyingKey(const BIGNUM* x, const BIGNUM* y);
// Holds a key that has just passed the check in place of the last of its
// kind.
HeldKey HoldSigningKey(CheckedKey key);
HeldKey HoldVerifyingKey(CheckedKey key);
// Frees both (a private key cleared first): the curve they were checked on
// is going.
void ForgetCheckedKeys();

}  // namespace sub_sm2
