// The curve is built from its texts, checked and given its precomputed
// multiples of G once, for the whole time between IniSM2 and ReleaseSM2.
// (OpenSSL's constant-time ladder for a secret scalar times G does not use
// those multiples; verification's s·G + t·PA does.)
#include "sm2_curve.h"

#include <cctype>

#include "k5_result_codes.h"
#include "openssl_handles.h"
#include "sm2_checked_keys.h"
#include "sm2_random.h"

namespace sub_sm2 {
namespace {

constexpr int kFieldBits = 256;

// Held from IniSM2 to ReleaseSM2 as plain pointers: nothing frees them at
// exit, when the crypto library may already have cleaned itself up.
EC_GROUP* held_group = nullptr;
BN_CTX* held_context = nullptr;

struct CurveNumbers {
    BigNum p = NewBigNum(), a = NewBigNum(), b = NewBigNum();
};

struct GeneratorNumbers {
    BigNum x = NewBigNum(), y = NewBigNum(), n = NewBigNum(), stored_y = NewBigNum();
};

int SetCurve(EC_GROUP* group, BN_CTX* context) {
    CurveNumbers numbers;
    if (!numbers.p || !numbers.a || !numbers.b) return ErrSM2Alloc;
    if (!ReadHex(numbers.p.get(), kCurveP) || !ReadHex(numbers.a.get(), kCurveA) ||
        !ReadHex(numbers.b.get(), kCurveB))
        return ErrSM2Hex;
    if (!EC_GROUP_set_curve_GFp(group, numbers.p.get(), numbers.a.get(), numbers.b.get(), context))
        return ErrSM2Curve;
    return ErrNone;
}

// G from its x alone (the even y), checked against the stored y; then the
// group's degree, order and n·G.
int SetGenerator(EC_GROUP* group, BN_CTX* context) {
    EcPoint generator(EC_POINT_new(group));
    EcPoint check(EC_POINT_new(group));
    if (!generator || !check) return ErrSM2Point;
    GeneratorNumbers numbers;
    if (!numbers.x || !numbers.y || !numbers.n || !numbers.stored_y) return ErrSM2Alloc;
    if (!ReadHex(numbers.x.get(), kCurveGx)) return ErrSM2Hex;
    if (!EC_POINT_set_compressed_coordinates_GFp(group, generator.get(), numbers.x.get(), 0, context) ||
        EC_POINT_is_on_curve(group, generator.get(), context) != 1)
        return ErrSM2Generator;
    if (!ReadHex(numbers.n.get(), kCurveN)) return ErrSM2Hex;
    if (!EC_GROUP_set_generator(group, generator.get(), numbers.n.get(), BN_value_one())) return ErrSM2Generator;
    if (!EC_POINT_get_affine_coordinates_GFp(group, generator.get(), numbers.x.get(), numbers.y.get(), context))
        return ErrSM2Affine;
    if (!ReadHex(numbers.stored_y.get(), kCurveGy)) return ErrSM2Hex;
    if (BN_cmp(numbers.y.get(), numbers.stored_y.get()) != 0) return ErrSM2GeneratorY;
    if (EC_GROUP_get_degree(group) != kFieldBits) return ErrSM2Degree;
    if (!EC_GROUP_get_order(group, numbers.n.get(), context)) return ErrSM2Order;
    if (!EC_GROUP_precompute_mult(group, context)) return ErrSM2Precompute;
    if (!EC_POINT_mul(group, check.get(), numbers.n.get(), nullptr, nullptr, context)) return ErrSM2PointMul;
    if (EC_POINT_is_at_infinity(group, check.get()) != 1) return ErrSM2OrderCheck;
    return ErrNone;
}

}  // namespace

int BuildCurve() {
    ReleaseCurve();
    SeedWithTime();
    BnCtx context(BN_CTX_new());
    if (!context) return ErrSM2Alloc;
    EcGroup group(EC_GROUP_new(EC_GFp_mont_method()));
    if (!group) return ErrSM2Group;
    int result = SetCurve(group.get(), context.get());
    if (result == ErrNone) result = SetGenerator(group.get(), context.get());
    if (result != ErrNone) return result;
    held_group = group.release();
    held_context = context.release();
    return ErrNone;
}

void ReleaseCurve() {
    ForgetCheckedKeys();
    EC_GROUP_free(held_group);
    BN_CTX_free(held_context);
    held_group = nullptr;
    held_context = nullptr;
}

bool CurveReady() { return held_group != nullptr; }

const EC_GROUP* SM2Group() { return held_group; }

BN_CTX* SM2BnCtx() { return held_context; }

bool ReadHex(BIGNUM* number, const char* text) {
    if (text == nullptr || !std::isxdigit(static_cast<unsigned char>(text[0]))) return false;
    return BN_hex2bn(&number, text) != 0;
}

}  // namespace sub_sm2
