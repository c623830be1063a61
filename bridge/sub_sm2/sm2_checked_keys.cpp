#include "sm2_checked_keys.h"

#include <openssl/crypto.h>

#include <utility>

#include "sm2_digests.h"

namespace sub_sm2 {
namespace {

// Plain pointers, held as the module holds its curve: freed by ReleaseSM2,
// never at exit, when the crypto library may already have cleaned itself up.
struct Slot {
    EC_KEY* key = nullptr;
    BIGNUM* x = nullptr;
    BIGNUM* y = nullptr;
};

Slot signing_slot, verifying_slot;

// EC_KEY_free clears a private key.
void Forget(Slot& slot) {
    EC_KEY_free(slot.key);
    BN_clear_free(slot.x);
    BN_clear_free(slot.y);
    slot = Slot{};
}

HeldKey Hold(Slot& slot, CheckedKey key) {
    Forget(slot);
    slot = Slot{key.key.release(), key.x.release(), key.y.release()};
    return HeldKey{slot.key, slot.x, slot.y};
}

// Compared in constant time as fixed fields, so that a caller's timing does
// not tell how much of its d matches the held one.
bool SamePrivateKey(const BIGNUM* d, const BIGNUM* held_d) {
    unsigned char field[kFieldSize], held_field[kFieldSize];
    const bool same = BN_bn2binpad(d, field, kFieldSize) == kFieldSize &&
                      BN_bn2binpad(held_d, held_field, kFieldSize) == kFieldSize &&
                      CRYPTO_memcmp(field, held_field, kFieldSize) == 0;
    OPENSSL_cleanse(field, sizeof field);
    OPENSSL_cleanse(held_field, sizeof held_field);
    return same;
}

}  // namespace

std::optional<HeldKey> HeldSigningKey(const BIGNUM* d) {
    if (signing_slot.key == nullptr || !SamePrivateKey(d, EC_KEY_get0_private_key(signing_slot.key)))
        return std::nullopt;
    return HeldKey{signing_slot.key, signing_slot.x, signing_slot.y};
}

std::optional<HeldKey> HeldVerifyingKey(const BIGNUM* x, const BIGNUM* y) {
    if (verifying_slot.key == nullptr || BN_cmp(x, verifying_slot.x) != 0 || BN_cmp(y, verifying_slot.y) != 0)
        return std::nullopt;
    return HeldKey{verifying_slot.key, verifying_slot.x, verifying_slot.y};
}

HeldKey HoldSigningKey(CheckedKey key) { return Hold(signing_slot, std::move(key)); }

HeldKey HoldVerifyingKey(CheckedKey key) { return Hold(verifying_slot, std::move(key)); }

void ForgetCheckedKeys() {
    Forget(signing_slot);
    Forget(verifying_slot);
}

}  // namespace sub_sm2
