// Owning handles for the crypto library's objects, so every way out of an
// operation frees what it created.
#pragma once

#include <memory>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>

namespace sub_sm2 {

template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T* object) const { Free(object); }
};

// Numbers may hold private keys or nonces: they are cleared before release.
using BigNum = std::unique_ptr<BIGNUM, FreeWith<BN_clear_free>>;
using BnCtx = std::unique_ptr<BN_CTX, FreeWith<BN_CTX_free>>;
using EcGroup = std::unique_ptr<EC_GROUP, FreeWith<EC_GROUP_free>>;
using EcPoint = std::unique_ptr<EC_POINT, FreeWith<EC_POINT_free>>;
using EcKey = std::unique_ptr<EC_KEY, FreeWith<EC_KEY_free>>;
using EcdsaSig = std::unique_ptr<ECDSA_SIG, FreeWith<ECDSA_SIG_free>>;

inline BigNum NewBigNum() { return BigNum(BN_new()); }

}  // namespace sub_sm2
