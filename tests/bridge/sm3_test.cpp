// The module's own SM3 against the examples of GB/T 32905 and OpenSSL's
// EVP_sm3, and the digests built on it.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "openssl_reference.h"
#include "sm2_curve.h"
#include "sm2_digests.h"
#include "sm3.h"

namespace {

using namespace sub_sm2;
using sm2test::Bytes;
using sm2test::BytesOf;
using sm2test::FromHex;
using sm2test::Sm3;

// The message absorbed in pieces of the given sizes, then finished.
Bytes Digest(const Bytes& message, const std::vector<int>& pieces = {}) {
    // The sizes in `pieces` must not be negative or add up to more than the message, since `at`
    // moves on by each of them and the remainder is computed unsigned.
    SM3Context context;
    SM3Start(context);
    std::size_t at = 0;
    for (int piece : pieces) {
        SM3Update(context, message.data() + at, piece);
        at += static_cast<std::size_t>(piece);
    }
    // Absorbs what the pieces left over. With no pieces given this is the whole message, and when
    // the pieces already cover it the length is 0, which an update has to ignore.
    SM3Update(context, message.data() + at, static_cast<int>(message.size() - at));
    Bytes digest(kSM3DigestSize);
    SM3Final(context, digest.data());
    return digest;
}

TEST(Sm3Test, TheStandardsExamples) {
    EXPECT_EQ(Digest(BytesOf("abc")), FromHex("66C7F0F462EEEDD9D1F2D46BDC10E4E24167C4875CF2F7A2297DA02B8F4BA8E0"));
    // Sixteen times four characters make 64 bytes, exactly one block, so the padding falls into a
    // block of its own.
    std::string abcd;
    for (int i = 0; i < 16; ++i) abcd += "abcd";
    EXPECT_EQ(Digest(BytesOf(abcd)), FromHex("DEBE9FF92275B8A138604889C18E5A4D6FDB70E5387E5765293DCBA39C0C5732"));
}

// 55 bytes leave room for the padding in one block, 56 need a second.
TEST(Sm3Test, MessagesAroundEachPaddingBoundary) {
    // The second block repeats the boundary: 119 is 64 + 55 and 120 is 64 + 56. The sizes 63, 64
    // and 65 lie around a full block.
    for (std::size_t size : {0u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u}) {
        Bytes message(size, 0x61);
        EXPECT_EQ(Digest(message), Sm3(message)) << size << " bytes";
    }
}

TEST(Sm3Test, RandomMessagesInRandomPiecesAgreeWithOpenSsl) {
    // The fixed seed gives the same messages and pieces on each run, so a failing size can be
    // reproduced.
    std::mt19937 random(20161101);
    for (int size = 0; size <= 300; ++size) {
        Bytes message(static_cast<std::size_t>(size));
        for (unsigned char& b : message) b = static_cast<unsigned char>(random());
        std::vector<int> pieces;
        for (int left = size; left > 0;) {
            // A piece has 0 to 79 bytes, so some are empty and some are longer than a 64-byte
            // block. The cap at `left` makes the pieces add up to exactly `size`.
            int piece = std::min(left, static_cast<int>(random() % 80));
            pieces.push_back(piece);
            left -= piece;
        }
        ASSERT_EQ(Digest(message, pieces), Sm3(message)) << size << " bytes";
    }
}

TEST(Sm3Test, UpdatesOfNoBytesChangeNothing) {
    SM3Context context, before;
    SM3Start(context);
    SM3Update(context, BytesOf("abc").data(), 3);
    // Three bytes are already absorbed, so a stray write to the state, the count or the buffer
    // would show. Copying with memcpy carries over padding bytes too, which the later memcmp also
    // compares.
    std::memcpy(&before, &context, sizeof context);
    const unsigned char byte = 0;
    SM3Update(context, &byte, 0);
    // A negative length must count as no bytes; converted to an unsigned size it would become a
    // huge one.
    SM3Update(context, &byte, -5);
    EXPECT_EQ(std::memcmp(&before, &context, sizeof context), 0);
}

TEST(Sm3Test, AContextResumesFromASavedCopy) {
    Bytes message(150, 0x42);
    SM3Context saved;
    SM3Start(saved);
    // 70 bytes are one full block and 6 more, so the copy has to carry the chaining state, the
    // buffered rest and the count for the digest of all 150 bytes to come out right.
    SM3Update(saved, message.data(), 70);
    SM3Context resumed;
    SM3Start(resumed, &saved);
    SM3Update(resumed, message.data() + 70, 80);
    Bytes digest(kSM3DigestSize);
    SM3Final(resumed, digest.data());
    EXPECT_EQ(digest, Sm3(message));
}

TEST(Sm3Test, TheByteCountCarriesIntoItsHighWord) {
    SM3Context context;
    SM3Start(context);
    context.count_low = 0xFFFFFFC0;  // a whole number of blocks, nothing buffered
    Bytes block(128, 0);
    SM3Update(context, block.data(), 128);
    // The count is in bytes: 0xFFFFFFC0 + 0x80 = 0x100000040, which leaves 1 in the high word and
    // 0x40 in the low one.
    EXPECT_EQ(context.count_high, 1u);
    EXPECT_EQ(context.count_low, 0x40u);
}

// ---- user digest -------------------------------------------------------

// Z written out by hand: ENTL, the id, the curve and the key.
Bytes ExpectedZ(unsigned entl, const std::string& id, const std::string& x, const std::string& y) {
    // ENTL goes in high byte first, so 0x0080 becomes the bytes 00 80. The braces build the string
    // from two characters, which keeps a zero byte that a C string would end at.
    std::string input = {static_cast<char>(entl >> 8), static_cast<char>(entl)};
    input += id;
    // The order is part of the definition of Z, and the fields are hashed as raw bytes, not as
    // their hex digits.
    for (const std::string& field : {std::string(kCurveA), std::string(kCurveB), std::string(kCurveGx),
                                     std::string(kCurveGy), x, y}) {
        Bytes bytes = FromHex(field);
        input.append(bytes.begin(), bytes.end());
    }
    return Sm3(BytesOf(input));
}

Bytes UserDigest(const std::string& id, const std::string& x, const std::string& y) {
    Bytes z(kSM3DigestSize);
    SM2UserDigest(id.c_str(), x.c_str(), y.c_str(), z.data());
    return z;
}

// A coordinate below 2^248, as its 64-digit text.
const std::string kX = "00A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F";
const std::string kY = "BC3736A2F4F6779C59BDCEE36B692153D0A9877CC62A474002DF32E52139F0A0";

struct IdCase {
    std::size_t length;
    unsigned entl;
};

// ENTL is 8 times the id's length in 16 bits: 8192 bytes give 0.
TEST(UserDigestTest, EntlCountsTheIdInBitsModulo2To16) {
    // 16 bytes are 128 bits, or 0x0080. The id of 8192 bytes shares its ENTL with the empty one
    // but is still hashed in full.
    for (IdCase c : {IdCase{0, 0x0000}, IdCase{16, 0x0080}, IdCase{8192, 0x0000}}) {
        std::string id(c.length, 'u');
        EXPECT_EQ(UserDigest(id, kX, kY), ExpectedZ(c.entl, id, kX, kY)) << c.length << " bytes of id";
    }
}

TEST(UserDigestTest, TextsAndNumbersOfOneKeyGiveOneDigest) {
    BIGNUM* x = nullptr;
    BIGNUM* y = nullptr;
    BN_hex2bn(&x, kX.c_str());
    BN_hex2bn(&y, kY.c_str());
    Bytes of_numbers(kSM3DigestSize);
    // As a number x has lost its leading zero byte, so the digests agree only if it is padded back
    // to 32 bytes.
    SM2UserDigestOfKey("id", x, y, of_numbers.data());
    BN_free(x);
    BN_free(y);
    EXPECT_EQ(of_numbers, UserDigest("id", kX, kY));
    // Fewer digits read as if they had leading zeros; an odd last digit and
    // anything past the 64th character do not count.
    EXPECT_EQ(UserDigest("id", kX.substr(2), kY), of_numbers);
    EXPECT_EQ(UserDigest("id", kX, kY + "F"), of_numbers);
    EXPECT_EQ(UserDigest("id", kX, kY + "\r\n"), of_numbers);
    // Of 63 digits the last is dropped, and the remaining 62 make 31 bytes that get one zero byte
    // in front.
    EXPECT_EQ(UserDigest("id", kY.substr(0, 63), kY), UserDigest("id", "00" + kY.substr(0, 62), kY));
}

TEST(UserDigestTest, TheSigningDigestHashesTheMessageFirst) {
    Bytes z = UserDigest("id", kX, kY);
    for (const std::string& message : {std::string(), std::string("abc")}) {
        Bytes expected_input = z;
        Bytes message_digest = Sm3(BytesOf(message));
        // The input is 64 bytes whatever the message's length: 32 of Z and 32 of the message's
        // digest. An empty message therefore still adds the digest of no bytes.
        expected_input.insert(expected_input.end(), message_digest.begin(), message_digest.end());
        Bytes e(kSM3DigestSize);
        SM2SigningDigest(z.data(), message.c_str(), e.data());
        EXPECT_EQ(e, Sm3(expected_input)) << '"' << message << '"';
    }
}

}  // namespace
