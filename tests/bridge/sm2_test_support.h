// Calls of the module's exports with std::string results, for the SM2
// tests of libJplenox_64.so.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "jplenox_sm2.h"
#include "openssl_reference.h"

namespace sm2test {

// The order n of the curve, and n - 1 and n + 1.
inline constexpr char kOrder[] = "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123";
inline constexpr char kOrderMinusOne[] = "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54122";
inline constexpr char kOrderPlusOne[] = "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54124";

// Every test of these suites runs with the curve built.
class CurveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(IniSM2(), ErrNone); }
    static void TearDownTestSuite() { ReleaseSM2(); }
};

inline KeyTexts ModuleKey() {
    char priv[65], x[65], y[65];
    EXPECT_EQ(SM2GenKeyBySoft(priv, x, y), ErrNone);
    return {priv, x, y};
}

}  // namespace sm2test
