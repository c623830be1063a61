// SM2 signatures: s = (1 + d)^-1 · (k - r·d) mod n with r = (e + x1) mod n,
// where e = SM3(Z || SM3(M)). Each failure inside the equations also leaves
// one record in the crypto library's error queue, under its ECDSA library
// number, for whoever reads that queue.
#include "sm2_signatures.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include <openssl/err.h>
#include <openssl/rand.h>

#include "k5.h"
#include "k5_result_codes.h"
#include "sm2_checked_keys.h"
#include "sm2_curve.h"
#include "sm2_digests.h"
#include "sm3.h"

namespace sub_sm2 {
namespace {

// Fills the file-name slot of the error records; its static storage keeps the pointer valid for as
// long as a record may be queued.
constexpr char kModuleFile[] = "sub_sm2";

enum FailureFunction { kSignFunction = 101, kVerifyFunction = 102, kSetupFunction = 103 };

// The crypto library's own reason codes for these failures.
enum FailureReason {
    kBigNumberFailed = 3,
    kCurveFailed = 16,
    kSetupFailed = 42,
    kAllocationFailed = 65,
    kNullParameter = 67,
    kBadSignature = 100,
    kMissingParameters = 103,
    kRandomFailed = 104,
};

// What ERR_put_error needs for one failing step. The line is a fixed number that identifies the
// step to a reader of the queue, not the position of the code that raises it, so moving code
// leaves the records unchanged.
struct FailureRecord {
    FailureFunction function;
    FailureReason reason;
    int line;
};

namespace setup_failure {
// Each function pulls in its own namespace of records, so short names such as kNumbers and kOrder
// can recur with different contents.
constexpr FailureRecord kNoGroup{kSetupFunction, kNullParameter, 41};
constexpr FailureRecord kNumbers{kSetupFunction, kAllocationFailed, 62};
constexpr FailureRecord kPoint{kSetupFunction, kCurveFailed, 67};
constexpr FailureRecord kOrder{kSetupFunction, kCurveFailed, 72};
constexpr FailureRecord kRandom{kSetupFunction, kRandomFailed, 82};
constexpr FailureRecord kMultiply{kSetupFunction, kCurveFailed, 90};
constexpr FailureRecord kAffine{kSetupFunction, kCurveFailed, 98};
constexpr FailureRecord kReduce{kSetupFunction, kBigNumberFailed, 113};
}  // namespace setup_failure

namespace sign_failure {
constexpr FailureRecord kNoKey{kSignFunction, kNullParameter, 169};
constexpr FailureRecord kPair{kSignFunction, kAllocationFailed, 176};
constexpr FailureRecord kNumbers{kSignFunction, kAllocationFailed, 186};
constexpr FailureRecord kOrder{kSignFunction, kCurveFailed, 192};
constexpr FailureRecord kDigest{kSignFunction, kBigNumberFailed, 206};
constexpr FailureRecord kSetup{kSignFunction, kSetupFailed, 224};
constexpr FailureRecord kR{kSignFunction, kBigNumberFailed, 242};
constexpr FailureRecord kRTimesD{kSignFunction, kBigNumberFailed, 258};
constexpr FailureRecord kKMinusRD{kSignFunction, kBigNumberFailed, 263};
constexpr FailureRecord kOnePlusD{kSignFunction, kBigNumberFailed, 271};
constexpr FailureRecord kInverse{kSignFunction, kBigNumberFailed, 277};
constexpr FailureRecord kS{kSignFunction, kBigNumberFailed, 285};
}  // namespace sign_failure

namespace verify_failure {
constexpr FailureRecord kNoKey{kVerifyFunction, kMissingParameters, 342};
constexpr FailureRecord kContext{kVerifyFunction, kAllocationFailed, 349};
constexpr FailureRecord kNumbers{kVerifyFunction, kBigNumberFailed, 360};
constexpr FailureRecord kOrder{kVerifyFunction, kCurveFailed, 366};
constexpr FailureRecord kRange{kVerifyFunction, kBadSignature, 374};
constexpr FailureRecord kSum{kVerifyFunction, kBigNumberFailed, 382};
constexpr FailureRecord kZeroSum{kVerifyFunction, kBadSignature, 387};
constexpr FailureRecord kPoint{kVerifyFunction, kAllocationFailed, 395};
constexpr FailureRecord kMultiply{kVerifyFunction, kCurveFailed, 400};
constexpr FailureRecord kAffine{kVerifyFunction, kCurveFailed, 408};
constexpr FailureRecord kDigest{kVerifyFunction, kBigNumberFailed, 430};
constexpr FailureRecord kR{kVerifyFunction, kBigNumberFailed, 443};
}  // namespace verify_failure

void Record(const FailureRecord& failure) {
    ERR_put_error(ERR_LIB_ECDSA, failure.function, failure.reason, kModuleFile, failure.line);
}

bool Fail(const FailureRecord& failure) {
    Record(failure);
    return false;
}

// The null result becomes an empty EcdsaSig, which is how SM2DoSign reports failure.
EcdsaSig FailSign(const FailureRecord& failure) {
    Record(failure);
    return nullptr;
}

// The result is a parameter because a recorded failure is either an error or an invalid signature,
// such as an r out of range. A plain mismatch of r at the end of SM2DoVerify leaves no record.
int FailVerify(const FailureRecord& failure, int result) {
    Record(failure);
    return result;
}

// Compare with kVerifyValid and do not test for non-zero: kVerifyError is -1 and would count as
// true.
constexpr int kVerifyValid = 1;
constexpr int kVerifyInvalid = 0;
constexpr int kVerifyError = -1;

// Numbers taken from a work context live until the frame ends.
class ContextFrame {
public:
    explicit ContextFrame(BN_CTX* context) : context_(context) { BN_CTX_start(context_); }
    // Ending the frame in the destructor covers the many early returns of SM2DoVerify.
    ~ContextFrame() { BN_CTX_end(context_); }
    ContextFrame(const ContextFrame&) = delete;
    ContextFrame& operator=(const ContextFrame&) = delete;

private:
    BN_CTX* context_;
};

// Accepts 1 to n - 1. BN_ucmp compares magnitudes only, so the sign needs its own test: -5 would
// otherwise pass as 5.
bool InSignatureRange(const BIGNUM* value, const BIGNUM* n) {
    return !BN_is_zero(value) && !BN_is_negative(value) && BN_ucmp(value, n) < 0;
}

}  // namespace

// Draws the one-time k from 1 to n - 1 and derives r1, the x coordinate of k·G reduced mod n. The
// work is done in local numbers that are moved out at the end, so on failure the caller's k and r1
// keep what they held.
bool SM2SignSetup(const EC_KEY* key, BN_CTX* context, BigNum& k, BigNum& r1) {
    using namespace setup_failure;
    const EC_GROUP* group = key != nullptr ? EC_KEY_get0_group(key) : nullptr;
    if (group == nullptr) return Fail(kNoGroup);
    BigNum new_k = NewBigNum(), new_r1 = NewBigNum(), n = NewBigNum(), x = NewBigNum();
    if (!new_k || !new_r1 || !n || !x) return Fail(kNumbers);
    EcPoint point(EC_POINT_new(group));
    if (!point) return Fail(kPoint);
    if (!EC_GROUP_get_order(group, n.get(), context)) return Fail(kOrder);
    do {
        do {
            // The draw covers 0 to n - 1. Zero is drawn again, since 0·G is the point at infinity
            // and has no affine coordinates.
            if (!BN_rand_range(new_k.get(), n.get())) return Fail(kRandom);
        } while (BN_is_zero(new_k.get()));
        if (!EC_POINT_mul(group, point.get(), new_k.get(), nullptr, nullptr, context)) return Fail(kMultiply);
        if (!EC_POINT_get_affine_coordinates_GFp(group, point.get(), x.get(), nullptr, context)) return Fail(kAffine);
        // x is a field element below p, and p is larger than n on this curve, so x itself may be n
        // or more.
        if (!BN_nnmod(new_r1.get(), x.get(), n.get(), context)) return Fail(kReduce);
    } while (BN_is_zero(new_r1.get()));
    k = std::move(new_k);
    r1 = std::move(new_r1);
    return true;
}

// Signs the 32-byte digest e and returns the pair (r, s), or null after recording the failing
// step. With small numbers, n = 11, d = 3, k = 7, e = 2 and r1 = 3: r = 5, r·d mod n = 4, k - 4 =
// 3, the inverse of 1 + d = 4 is 3, and s = 3·3 = 9. A zero r or s, or r + k = n, starts over with
// a new k.
EcdsaSig SM2DoSign(const unsigned char* e, const EC_KEY* key) {
    using namespace sign_failure;
    const EC_GROUP* group = EC_KEY_get0_group(key);
    const BIGNUM* d = EC_KEY_get0_private_key(key);
    if (group == nullptr || d == nullptr) return FailSign(kNoKey);
    EcdsaSig signature(ECDSA_SIG_new());
    if (!signature) return FailSign(kPair);
    BnCtx context(BN_CTX_new());
    BigNum n = NewBigNum(), e_number = NewBigNum(), r = NewBigNum(), s = NewBigNum(), t = NewBigNum();
    BigNum inverse = NewBigNum();
    if (!context || !n || !e_number || !r || !s || !t || !inverse) return FailSign(kNumbers);
    if (!EC_GROUP_get_order(group, n.get(), context.get())) return FailSign(kOrder);
    if (!BN_bin2bn(e, kFieldSize, e_number.get())) return FailSign(kDigest);

    BigNum k, r1;
    for (;;) {
        // A failed setup has already queued a record of its own; this adds a second one from the
        // signing side.
        if (!SM2SignSetup(key, context.get(), k, r1)) return FailSign(kSetup);
        // e may exceed n, so the reduction is the general one.
        if (!BN_mod_add(r.get(), e_number.get(), r1.get(), n.get(), context.get())) return FailSign(kR);
        // With r = 0 the term r·d vanishes and the verifier's range test would refuse the pair.
        if (BN_is_zero(r.get())) continue;
        if (!BN_add(t.get(), r.get(), k.get())) return FailSign(kR);
        // r and k both lie in 1 to n - 1, so n is the only multiple of n their sum can reach. In
        // that case s comes out as n - r and the verifier refuses the zero sum: with n = 11, d =
        // 3, r = 5 and k = 6, s is 6 and r + s = 11.
        if (BN_ucmp(t.get(), n.get()) == 0) continue;
        if (!BN_mod_mul(t.get(), r.get(), d, n.get(), context.get())) return FailSign(kRTimesD);
        // The quick forms do at most one correction instead of a division, so both operands must
        // already lie in 0 to n - 1; k comes from the range draw and t from the reduced product.
        if (!BN_mod_sub_quick(s.get(), k.get(), t.get(), n.get())) return FailSign(kKMinusRD);
        if (!BN_set_word(t.get(), 1) || !BN_mod_add_quick(t.get(), t.get(), d, n.get())) return FailSign(kOnePlusD);
        // d = n - 1 leaves 1 + d = 0, which has no inverse.
        if (!BN_mod_inverse(inverse.get(), t.get(), n.get(), context.get())) return FailSign(kInverse);
        if (!BN_mod_mul(s.get(), s.get(), inverse.get(), n.get(), context.get())) return FailSign(kS);
        if (!BN_is_zero(s.get())) break;
    }
    // The signature object takes ownership of both numbers, hence release: without it they would
    // be freed twice.
    ECDSA_SIG_set0(signature.get(), r.release(), s.release());
    return signature;
}

// Checks (r, s) against e by rebuilding the signer's point as s·G + t·PA with t = r + s mod n.
// This gives k·G because s + t·d = s·(1 + d) + r·d = k mod n. With n = 11, d = 3, r = 5 and s = 9:
// t = 3 and 9 + 3·3 = 18, which is 7 mod 11, the k that was used.
int SM2DoVerify(const unsigned char* e, const BIGNUM* r, const BIGNUM* s, const EC_KEY* key) {
    using namespace verify_failure;
    const EC_GROUP* group = EC_KEY_get0_group(key);
    const EC_POINT* public_key = EC_KEY_get0_public_key(key);
    if (group == nullptr || public_key == nullptr) return FailVerify(kNoKey, kVerifyError);
    BnCtx context(BN_CTX_new());
    if (!context) return FailVerify(kContext, kVerifyError);
    // Declared after the context, so the frame ends before the context is freed.
    ContextFrame frame(context.get());
    BIGNUM* n = BN_CTX_get(context.get());
    BIGNUM* t = BN_CTX_get(context.get());
    BIGNUM* x1 = BN_CTX_get(context.get());
    BIGNUM* e_number = BN_CTX_get(context.get());
    BIGNUM* expected_r = BN_CTX_get(context.get());
    // Once BN_CTX_get fails, later calls on the same context fail too, so testing the last number
    // covers all five.
    if (expected_r == nullptr) return FailVerify(kNumbers, kVerifyError);
    if (!EC_GROUP_get_order(group, n, context.get())) return FailVerify(kOrder, kVerifyError);
    // This has to precede the sum: BN_mod_add_quick relies on operands below n.
    if (!InSignatureRange(r, n) || !InSignatureRange(s, n)) return FailVerify(kRange, kVerifyInvalid);
    if (!BN_mod_add_quick(t, r, s, n)) return FailVerify(kSum, kVerifyError);
    // With t = 0 the public key would drop out of the point, and the result would say nothing
    // about the signer.
    if (BN_is_zero(t)) return FailVerify(kZeroSum, kVerifyInvalid);
    EcPoint point(EC_POINT_new(group));
    if (!point) return FailVerify(kPoint, kVerifyError);
    if (!EC_POINT_mul(group, point.get(), s, public_key, t, context.get())) return FailVerify(kMultiply, kVerifyError);
    if (!EC_POINT_get_affine_coordinates_GFp(group, point.get(), x1, nullptr, context.get()))
        return FailVerify(kAffine, kVerifyError);
    if (!BN_bin2bn(e, kFieldSize, e_number)) return FailVerify(kDigest, kVerifyError);
    // e and x1 may each be n or more, so this needs the general addition; the result lies below n,
    // as r does, and the two compare directly.
    if (!BN_mod_add(expected_r, e_number, x1, n, context.get())) return FailVerify(kR, kVerifyError);
    return BN_ucmp(expected_r, r) == 0 ? kVerifyValid : kVerifyInvalid;
}

int SM2SignDigest(const unsigned char* e, unsigned char* signature, const EC_KEY* key) {
    // Mixes e into the library's process-wide generator before SM2DoSign draws k from it.
    RAND_seed(e, kFieldSize);
    EcdsaSig pair = SM2DoSign(e, key);
    if (!pair) return 0;
    // r and s each fill 32 bytes, zeros on the left, so the split point is fixed however small a
    // number is. Nothing is written when signing failed.
    BnToBigEndian32(ECDSA_SIG_get0_r(pair.get()), signature);
    BnToBigEndian32(ECDSA_SIG_get0_s(pair.get()), signature + kFieldSize);
    return 1;
}

int SM2VerifyDigest(const unsigned char* e, const BIGNUM* r, const BIGNUM* s, const EC_KEY* key) {
    return SM2DoVerify(e, r, s, key);
}

namespace {

// d's key object with PA = d·G, checked, or the code of the failing step.
int CheckSigningKey(BigNum d, CheckedKey& checked) {
    const EC_GROUP* group = SM2Group();
    // The result is filled before the checks run, so the caller may use or hold it only after
    // ErrNone.
    checked = CheckedKey{EcKey(EC_KEY_new()), NewBigNum(), NewBigNum()};
    EcPoint public_key(EC_POINT_new(group));
    if (!checked.key || !checked.x || !checked.y || !public_key) return ErrSM2Alloc;
    EC_KEY* key = checked.key.get();
    if (!EC_KEY_set_group(key, group)) return ErrSM2KeyGroup;
    if (!EC_POINT_mul(group, public_key.get(), d.get(), nullptr, nullptr, SM2BnCtx())) return ErrSM2PointMul;
    // A d of zero stops here with ErrSM2Affine, since its public point is at infinity.
    if (!EC_POINT_get_affine_coordinates_GFp(group, public_key.get(), checked.x.get(), checked.y.get(), SM2BnCtx()))
        return ErrSM2Affine;
    // The setters copy what they are given, so d and public_key may go at the end of the call.
    if (!EC_KEY_set_private_key(key, d.get()) || !EC_KEY_set_public_key(key, public_key.get()) ||
        !EC_KEY_check_key(key))
        return ErrSM2CheckKey;
    return ErrNone;
}

// The key object of PA = (x, y), checked, or the code of the failing step.
int CheckVerifyingKey(BigNum x, BigNum y, CheckedKey& checked) {
    const EC_GROUP* group = SM2Group();
    // The coordinates move into the result, which keeps them beside the key object they belong to.
    checked = CheckedKey{EcKey(EC_KEY_new()), std::move(x), std::move(y)};
    EcPoint public_key(EC_POINT_new(group));
    if (!checked.key || !public_key) return ErrSM2Alloc;
    // A point off the curve is refused by the key check below.
    EC_POINT_set_affine_coordinates_GFp(group, public_key.get(), checked.x.get(), checked.y.get(), SM2BnCtx());
    if (!EC_KEY_set_group(checked.key.get(), group)) return ErrSM2KeyGroup;
    if (!EC_KEY_set_public_key(checked.key.get(), public_key.get()) || !EC_KEY_check_key(checked.key.get()))
        return ErrSM2CheckKey;
    return ErrNone;
}

}  // namespace

int SignText(const char* user_id, const char* message, char* signature_hex, const char* priv_hex) {
    BigNum d = NewBigNum();
    if (!d) return ErrSM2Alloc;
    if (!ReadHex(d.get(), priv_hex)) return ErrSM2Hex;
    // A held key spares the multiplication and the key check; on a miss the key is checked first
    // and only then held. The lookup must come before d is moved away.
    std::optional<HeldKey> key = HeldSigningKey(d.get());
    if (!key) {
        CheckedKey checked;
        if (int result = CheckSigningKey(std::move(d), checked); result != ErrNone) return result;
        key = HoldSigningKey(std::move(checked));
    }

    unsigned char z[kSM3DigestSize], e[kSM3DigestSize], signature[kSignatureSize];
    SM2UserDigestOfKey(user_id, key->x, key->y, z);
    SM2SigningDigest(z, message, e);
    if (!SM2SignDigest(e, signature, key->key)) return ErrSM2Sign;
    K5::ByteArrayToHexString(signature, signature_hex, kSignatureSize);
    return ErrNone;
}

int VerifyText(const char* user_id, const char* message, const char* x_hex, const char* y_hex,
               const char* signature_hex) {
    BigNum x = NewBigNum(), y = NewBigNum(), r = NewBigNum(), s = NewBigNum();
    if (!x || !y || !r || !s) return ErrSM2Alloc;

    unsigned char z[kSM3DigestSize], e[kSM3DigestSize];
    SM2UserDigest(user_id, x_hex, y_hex, z);
    SM2SigningDigest(z, message, e);

    // r is the first 64 characters, s at most the 64 after them; a text of
    // 64 characters or fewer leaves s empty, which cannot be read.
    constexpr std::size_t kHalfDigits = 2 * kFieldSize;
    char r_text[kHalfDigits + 1] = {}, s_text[kHalfDigits + 1] = {};
    // Reads no further than 128 characters: a text of 100 gives r 64 and s 36, and whatever
    // follows the 128th is ignored.
    std::size_t digits = strnlen(signature_hex, 2 * kHalfDigits);
    std::memcpy(r_text, signature_hex, std::min(digits, kHalfDigits));
    if (digits > kHalfDigits) std::memcpy(s_text, signature_hex + kHalfDigits, digits - kHalfDigits);

    if (!ReadHex(x.get(), x_hex) || !ReadHex(y.get(), y_hex) || !ReadHex(r.get(), r_text) ||
        !ReadHex(s.get(), s_text))
        return ErrSM2Hex;
    // The lookup needs x and y, so they are moved into CheckVerifyingKey only after a miss;
    // neither may be used afterwards.
    std::optional<HeldKey> key = HeldVerifyingKey(x.get(), y.get());
    if (!key) {
        CheckedKey checked;
        if (int result = CheckVerifyingKey(std::move(x), std::move(y), checked); result != ErrNone) return result;
        key = HoldVerifyingKey(std::move(checked));
    }
    // An invalid signature and an internal error both return ErrSM2Verify; only the error queue
    // can tell them apart.
    return SM2VerifyDigest(e, r.get(), s.get(), key->key) == kVerifyValid ? ErrNone : ErrSM2Verify;
}

}  // namespace sub_sm2
