// The encryption's check of its ephemeral key gives OpenSSL's full key
// check's verdict on keys just generated and on public points that no
// generation gives: one off the curve and the point at infinity.
// Both take the key objects the module uses, which OpenSSL 3.0 deprecates
// but carries.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>

#include <openssl/ec.h>

#include "k5_result_codes.h"
#include "openssl_handles.h"
#include "sm2_curve.h"
#include "sm2_encryption.h"

namespace {

using namespace sub_sm2;

class FreshKeyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(BuildCurve(), ErrNone); }
    static void TearDownTestSuite() { ReleaseCurve(); }

    static EcKey KeyOfTheGroup() {
        EcKey key(EC_KEY_new());
        EXPECT_TRUE(key && EC_KEY_set_group(key.get(), SM2Group()));
        return key;
    }

    // A generated key whose public point is then replaced by `point`.
    static EcKey KeyWithPoint(const EC_POINT* point) {
        EcKey key = KeyOfTheGroup();
        EXPECT_TRUE(EC_KEY_generate_key(key.get()));
        EXPECT_TRUE(EC_KEY_set_public_key(key.get(), point));
        return key;
    }
};

TEST_F(FreshKeyTest, GeneratedKeysPassAsTheFullCheckPassesThem) {
    for (int i = 0; i < 20; ++i) {
        EcKey key = KeyOfTheGroup();
        ASSERT_TRUE(EC_KEY_generate_key(key.get()));
        ASSERT_EQ(EC_KEY_check_key(key.get()), 1);
        EXPECT_TRUE(IsFreshKeyValid(key.get())) << "key " << i;
    }
}

TEST_F(FreshKeyTest, PointsOffTheCurveOrAtInfinityFailAsTheFullCheckFailsThem) {
    EcPoint infinity(EC_POINT_new(SM2Group()));
    ASSERT_TRUE(infinity && EC_POINT_set_to_infinity(SM2Group(), infinity.get()));

    // G with y + 1: the library refuses the coordinates but keeps them.
    EcPoint off(EC_POINT_new(SM2Group()));
    BigNum x = NewBigNum(), y = NewBigNum();
    ASSERT_TRUE(off && ReadHex(x.get(), kCurveGx) && ReadHex(y.get(), kCurveGy) && BN_add_word(y.get(), 1));
    EXPECT_EQ(EC_POINT_set_affine_coordinates_GFp(SM2Group(), off.get(), x.get(), y.get(), SM2BnCtx()), 0);

    for (const EC_POINT* point : {infinity.get(), off.get()}) {
        EcKey key = KeyWithPoint(point);
        EXPECT_EQ(EC_KEY_check_key(key.get()), 0);
        EXPECT_FALSE(IsFreshKeyValid(key.get())) << (point == infinity.get() ? "at infinity" : "off the curve");
    }
}

TEST_F(FreshKeyTest, AKeyWithoutAPublicPointFails) {
    EcKey key = KeyOfTheGroup();
    EXPECT_EQ(EC_KEY_check_key(key.get()), 0);
    EXPECT_FALSE(IsFreshKeyValid(key.get()));
}

}  // namespace
