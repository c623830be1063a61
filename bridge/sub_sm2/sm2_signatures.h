// The SM2 signature equations over a signing digest e, and the text forms
// of signing and verifying behind SM2Sign and SM2Verfiy.
#pragma once

#include <openssl/bn.h>
#include <openssl/ec.h>

#include "openssl_handles.h"

namespace sub_sm2 {

constexpr int kSignatureSize = 64;  // r then s, 32 bytes each

// A random k in [1, n - 1] and r1 = x1 mod n of k·G, replacing k and r1.
bool SM2SignSetup(const EC_KEY* key, BN_CTX* context, BigNum& k, BigNum& r1);
// A new pair (r, s) for e under the key's d, or none.
EcdsaSig SM2DoSign(const unsigned char* e, const EC_KEY* key);
// 1 valid, 0 invalid, -1 the verification itself failed.
int SM2DoVerify(const unsigned char* e, const BIGNUM* r, const BIGNUM* s, const EC_KEY* key);
// 1 with r and s written as 32-byte big-endian fields, or 0.
int SM2SignDigest(const unsigned char* e, unsigned char* signature, const EC_KEY* key);
int SM2VerifyDigest(const unsigned char* e, const BIGNUM* r, const BIGNUM* s, const EC_KEY* key);

// Result codes; the texts are as SM2Sign and SM2Verfiy take them, none null.
int SignText(const char* user_id, const char* message, char* signature_hex, const char* priv_hex);
int VerifyText(const char* user_id, const char* message, const char* x_hex, const char* y_hex,
               const char* signature_hex);

}  // namespace sub_sm2
