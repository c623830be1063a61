#include "sm2_encryption.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <openssl/crypto.h>

#include "k5_result_codes.h"
#include "openssl_handles.h"
#include "sm2_curve.h"
#include "sm2_digests.h"
#include "sm3.h"

namespace sub_sm2 {
namespace {

constexpr unsigned char kUncompressedPoint = 0x04;

struct SM2KdfState {
    SM3Context base;  // after x2 || y2, so each block costs a copy and a finish
    unsigned char block[kSM3DigestSize];
    std::uint32_t counter;  // of the next block
    unsigned char position;  // in block; kSM3DigestSize means used up
};

SM2KdfState kdf_state;
SM3Context c3_context;

void ApplyKeyStream(unsigned char* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        if (kdf_state.position == kSM3DigestSize) SM2KdfNext();
        bytes[i] ^= kdf_state.block[kdf_state.position++];
    }
}

// The published algorithm takes only points of the curve. The library
// refuses others here but leaves their coordinates in the point, so the
// result must be tested: a private key multiplied with a point off the
// curve would give away some of its bits.
bool SetCurvePoint(EC_POINT* point, const BIGNUM* x, const BIGNUM* y) {
    return EC_POINT_set_affine_coordinates_GFp(SM2Group(), point, x, y, SM2BnCtx()) == 1;
}

int StartKeyStream(const EC_POINT* product, SharedPoint& shared) {
    BigNum x2 = NewBigNum(), y2 = NewBigNum();
    if (!x2 || !y2) return ErrSM2Alloc;
    if (!EC_POINT_get_affine_coordinates_GFp(SM2Group(), product, x2.get(), y2.get(), SM2BnCtx()))
        return ErrSM2Affine;
    BnToBigEndian32(x2.get(), shared.x);
    BnToBigEndian32(y2.get(), shared.y);
    SM2KdfInit(shared);
    return ErrNone;
}

int WriteC1(const EC_KEY* ephemeral, unsigned char* c1) {
    BigNum x1 = NewBigNum(), y1 = NewBigNum();
    if (!x1 || !y1) return ErrSM2Alloc;
    if (!EC_POINT_get_affine_coordinates_GFp(SM2Group(), EC_KEY_get0_public_key(ephemeral), x1.get(), y1.get(),
                                             SM2BnCtx()))
        return ErrSM2Affine;
    c1[0] = kUncompressedPoint;
    BnToBigEndian32(x1.get(), c1 + 1);
    BnToBigEndian32(y1.get(), c1 + 1 + kFieldSize);
    return ErrNone;
}

// One block under a newly drawn ephemeral key.
int EncipherUnderNewKey(const unsigned char* plain, int len, unsigned char* out, const EC_POINT* recipient,
                        EC_POINT* product, EC_KEY* ephemeral) {
    SharedPoint shared;
    unsigned char c1[kC1Size];
    int result = SM2EncPoint(ephemeral, recipient, product, shared);
    if (result == ErrNone) result = WriteC1(ephemeral, c1);
    if (result != ErrNone) return result;

    unsigned char* c2 = out + kC1Size;
    if (len > 0) std::memcpy(c2, plain, static_cast<std::size_t>(len));  // plain may be null for len 0
    SM2MaskPlain(c2, len);
    SM2C3Final(c2 + len, shared);
    std::memcpy(out, c1, kC1Size);
    return ErrNone;
}

}  // namespace

void SM2KdfInit(const SharedPoint& shared) {
    SM3Start(kdf_state.base);
    SM3Start(c3_context);
    SM3Update(kdf_state.base, shared.x, kFieldSize);
    SM3Update(c3_context, shared.x, kFieldSize);
    SM3Update(kdf_state.base, shared.y, kFieldSize);
    kdf_state.counter = 1;
    SM2KdfNext();
}

void SM2KdfNext() {
    SM3Context context;
    SM3Start(context, &kdf_state.base);
    const std::uint32_t counter = kdf_state.counter;
    const unsigned char counter_bytes[4] = {static_cast<unsigned char>(counter >> 24),
                                            static_cast<unsigned char>(counter >> 16),
                                            static_cast<unsigned char>(counter >> 8),
                                            static_cast<unsigned char>(counter)};
    SM3Update(context, counter_bytes, 4);
    SM3Final(context, kdf_state.block);
    // The copy holds x2 || y2 absorbed.
    OPENSSL_cleanse(&context, sizeof context);
    ++kdf_state.counter;
    kdf_state.position = 0;
}

void SM2MaskPlain(unsigned char* bytes, int count) {
    SM3Update(c3_context, bytes, count);
    ApplyKeyStream(bytes, count);
}

void SM2UnmaskCipher(unsigned char* bytes, int count) {
    ApplyKeyStream(bytes, count);
    SM3Update(c3_context, bytes, count);
}

void SM2C3Final(unsigned char* out, const SharedPoint& shared) {
    SM3Update(c3_context, shared.y, kFieldSize);
    SM3Final(c3_context, out);
}

int SM2EncPoint(EC_KEY* ephemeral, const EC_POINT* recipient, EC_POINT* product, SharedPoint& shared) {
    const EC_GROUP* group = SM2Group();
    if (!EC_KEY_set_group(ephemeral, group)) return ErrSM2KeyGroup;
    if (!EC_KEY_generate_key(ephemeral)) return ErrSM2GenKey;
    if (!IsFreshKeyValid(ephemeral)) return ErrSM2CheckKey;
    if (!EC_POINT_mul(group, product, nullptr, recipient, EC_KEY_get0_private_key(ephemeral), SM2BnCtx()))
        return ErrSM2PointMul;
    return StartKeyStream(product, shared);
}

bool IsFreshKeyValid(const EC_KEY* key) {
    const EC_GROUP* group = EC_KEY_get0_group(key);
    const EC_POINT* point = EC_KEY_get0_public_key(key);
    return group != nullptr && point != nullptr && EC_POINT_is_at_infinity(group, point) == 0 &&
           EC_POINT_is_on_curve(group, point, SM2BnCtx()) == 1;
}

int SM2ReadC1(const unsigned char* cipher, EC_POINT* c1) {
    BigNum x1(BN_bin2bn(cipher + 1, kFieldSize, nullptr));
    BigNum y1(BN_bin2bn(cipher + 1 + kFieldSize, kFieldSize, nullptr));
    if (!x1 || !y1) return ErrSM2Hex;
    return SetCurvePoint(c1, x1.get(), y1.get()) ? ErrNone : ErrSM2Affine;
}

int SM2DecPoint(const BIGNUM* d, const EC_POINT* c1, EC_POINT* product, SharedPoint& shared) {
    if (!EC_POINT_mul(SM2Group(), product, nullptr, c1, d, SM2BnCtx())) return ErrSM2PointMul;
    return StartKeyStream(product, shared);
}

int Encrypt(const unsigned char* plain, int len, unsigned char* out, const char* x_hex, const char* y_hex) {
    if (len < 0) return ErrLengthRange;
    const EC_GROUP* group = SM2Group();
    EcPoint recipient(EC_POINT_new(group)), product(EC_POINT_new(group));
    BigNum x = NewBigNum(), y = NewBigNum();
    EcKey ephemeral(EC_KEY_new());
    if (!recipient || !product || !x || !y || !ephemeral) return ErrSM2Alloc;
    if (!ReadHex(x.get(), x_hex) || !ReadHex(y.get(), y_hex)) return ErrSM2Hex;
    // A recipient key off the curve is refused as the key check refuses it.
    if (!SetCurvePoint(recipient.get(), x.get(), y.get())) return ErrSM2CheckKey;

    // Kept aside, so that a caller may encipher in place.
    const std::vector<unsigned char> message(plain, plain + (len > 0 ? len : 0));
    // A key stream of zeros would leave the message itself standing as C2
    // (for one byte, once in 256 blocks), so such a block is made again under
    // a new ephemeral key, as the published algorithm does.
    int result;
    do {
        result = EncipherUnderNewKey(message.data(), len, out, recipient.get(), product.get(), ephemeral.get());
    } while (result == ErrNone && len > 0 && std::memcmp(out + kC1Size, message.data(), message.size()) == 0);
    return result;
}

int Decrypt(const unsigned char* cipher, int size, unsigned char* out, const char* priv_hex) {
    if (size < kCipherOverhead) return ErrLengthRange;
    const EC_GROUP* group = SM2Group();
    BigNum d = NewBigNum();
    EcPoint c1(EC_POINT_new(group)), product(EC_POINT_new(group));
    if (!d || !c1 || !product) return ErrSM2Alloc;
    if (!ReadHex(d.get(), priv_hex)) return ErrSM2Hex;

    SharedPoint shared;
    int result = SM2ReadC1(cipher, c1.get());
    if (result == ErrNone) result = SM2DecPoint(d.get(), c1.get(), product.get(), shared);
    if (result != ErrNone) return result;

    const int c2_size = size - kCipherOverhead;
    // memmove: a caller may decipher in place.
    std::memmove(out, cipher + kC1Size, static_cast<std::size_t>(c2_size));
    SM2UnmaskCipher(out, c2_size);
    unsigned char c3[kSM3DigestSize];
    SM2C3Final(c3, shared);
    return CRYPTO_memcmp(c3, cipher + kC1Size + c2_size, kSM3DigestSize) == 0 ? ErrNone : ErrSM2Digest;
}

}  // namespace sub_sm2
