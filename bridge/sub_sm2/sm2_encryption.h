// SM2 encryption of one block: C1 || C2 || C3, C3 last, where C1 = k·G,
// C2 = M XOR K and C3 = SM3(x2 || M || y2) for (x2, y2) = k·PB = d·C1.
#pragma once

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>

namespace sub_sm2 {

constexpr int kC1Size = 65;  // 0x04, x1, y1
constexpr int kCipherOverhead = kC1Size + 32;  // C1 and C3 around C2

// (x2, y2) as the key derivation and C3 take them. Whoever holds it could
// rebuild the key stream, so it is wiped when it goes.
struct SharedPoint {
    SharedPoint() = default;
    SharedPoint(const SharedPoint&) = delete;
    SharedPoint& operator=(const SharedPoint&) = delete;
    ~SharedPoint() { OPENSSL_cleanse(this, sizeof *this); }

    unsigned char x[32];
    unsigned char y[32];
};

// An ephemeral pair on the curve, (x2, y2) = k·PB, then SM2KdfInit.
int SM2EncPoint(EC_KEY* ephemeral, const EC_POINT* recipient, EC_POINT* product, SharedPoint& shared);
// The key check of a key EC_KEY_generate_key has just made on SM2Group(),
// with EC_KEY_check_key's verdict at the cost of one curve equation. That
// check also multiplies the point by n and makes k·G again; on a curve of
// cofactor 1 every point on it other than infinity has order n, and the
// point was made as k·G from a k in [1, n - 1], so neither can fail here.
bool IsFreshKeyValid(const EC_KEY* key);
// C1 from cipher bytes 1 to 64; byte 0 is not examined.
int SM2ReadC1(const unsigned char* cipher, EC_POINT* c1);
// (x2, y2) = d·C1, then SM2KdfInit.
int SM2DecPoint(const BIGNUM* d, const EC_POINT* c1, EC_POINT* product, SharedPoint& shared);

// The key stream and C3 run in process-wide state, set up afresh for every
// block: the module is used from one thread at a time.
void SM2KdfInit(const SharedPoint& shared);
void SM2KdfNext();
// C3 absorbs the plain bytes, then they become C2 in place.
void SM2MaskPlain(unsigned char* bytes, int count);
// C2 becomes the plain bytes in place, then C3 absorbs them.
void SM2UnmaskCipher(unsigned char* bytes, int count);
// C3 absorbs y2 and is finished into out's 32 bytes.
void SM2C3Final(unsigned char* out, const SharedPoint& shared);

// out: len + 97 bytes, untouched on failure.
int Encrypt(const unsigned char* plain, int len, unsigned char* out, const char* x_hex, const char* y_hex);
// out: size - 97 bytes; also written when only C3 differs (-122).
int Decrypt(const unsigned char* cipher, int size, unsigned char* out, const char* priv_hex);

}  // namespace sub_sm2
