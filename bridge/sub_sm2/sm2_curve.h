// The SM2 recommended 256-bit prime curve (GB/T 32918.5), built once per
// process, and the hex reading every key and point text goes through.
#pragma once

#include <openssl/bn.h>
#include <openssl/ec.h>

namespace sub_sm2 {

// The curve as 64-digit texts; the user digest hashes the same values.
inline constexpr char kCurveP[] = "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFF";
inline constexpr char kCurveA[] = "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFC";
inline constexpr char kCurveB[] = "28E9FA9E9D9F5E344D5A9E4BCF6509A7F39789F515AB8F92DDBCBD414D940E93";
inline constexpr char kCurveGx[] = "32C4AE2C1F1981195F9904466A39C9948FE30BBFF2660BE1715A4589334C74C7";
inline constexpr char kCurveN[] = "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123";
inline constexpr char kCurveGy[] = "BC3736A2F4F6779C59BDCEE36B692153D0A9877CC62A474002DF32E52139F0A0";

// Builds the group with its precomputed multiples of G and the work
// context, in place of any held ones; 0 or the code of the failing step,
// after which the module holds neither.
int BuildCurve();
void ReleaseCurve();
bool CurveReady();
// Valid only while CurveReady().
const EC_GROUP* SM2Group();
BN_CTX* SM2BnCtx();

// Reads the run of hex digits at the start of text (either case, any
// length) into number; false for a null or empty text or one that does not
// begin with a hex digit.
bool ReadHex(BIGNUM* number, const char* text);

}  // namespace sub_sm2
