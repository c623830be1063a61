// The software SM2 encryption of libJplenox_64.so, block and text forms,
// checked against OpenSSL's own SM2 encryption and decryption.
#include <cstring>
#include <string>
#include <vector>

#include "byte_pattern.h"
#include "sm2_test_support.h"

namespace sm2test {
namespace {

using k5test::Pattern;

constexpr int kOverhead = 97;  // C1 (65 bytes) and C3 (32)

struct Enciphered {
    int result;
    Bytes block;
};

Enciphered Encrypt(const Bytes& plain, const KeyTexts& key) {
    Bytes block(plain.size() + kOverhead, 0xEE);
    int result = SM2Enc(plain.data(), static_cast<int>(plain.size()), block.data(), key.x.c_str(), key.y.c_str());
    return {result, block};
}

struct Deciphered {
    int result;
    Bytes plain;
};

// out has room for exactly what the block deciphers to, plus guard bytes
// that must stay as they were.
Deciphered Decrypt(const Bytes& block, const std::string& priv) {
    const std::size_t room = block.size() >= kOverhead ? block.size() - kOverhead : 0;
    Bytes out(room + 8, 0xEE);
    int result = SM2Dec(block.data(), static_cast<int>(block.size()), out.data(), priv.c_str());
    EXPECT_EQ(Bytes(out.begin() + static_cast<long>(room), out.end()), Bytes(8, 0xEE)) << "written past out";
    out.resize(room);
    return {result, out};
}

using EncryptionTest = CurveTest;

// 32 bytes take key-stream block 1 alone, 33 also block 2.
const std::size_t kLengths[] = {1, 31, 32, 33, 64, 65, 128, 1000};

TEST_F(EncryptionTest, BlocksCrossBetweenTheModuleAndOpenSsl) {
    std::vector<KeyTexts> keys = {ModuleKey(), TextsOfKey(NewOpenSslKey().get())};
    for (const KeyTexts& texts : keys) {
        EvpKey key = KeyFromTexts(texts);
        for (std::size_t length : kLengths) {
            SCOPED_TRACE(std::to_string(length) + " bytes");
            Bytes plain = Pattern(length);
            Enciphered ours = Encrypt(plain, texts);
            ASSERT_EQ(ours.result, ErrNone);
            EXPECT_EQ(ours.block[0], 0x04);
            EXPECT_EQ(OpenSslDecrypt(key.get(), DerOfBlock(ours.block)), plain);
            Deciphered back = Decrypt(ours.block, texts.priv);
            EXPECT_EQ(back.result, ErrNone);
            EXPECT_EQ(back.plain, plain);

            Deciphered theirs = Decrypt(BlockOfDer(OpenSslEncrypt(key.get(), plain)), texts.priv);
            EXPECT_EQ(theirs.result, ErrNone);
            EXPECT_EQ(theirs.plain, plain);
        }
    }
}

// With no message between them, C3 hashes x2 || y2 alone; OpenSSL finds
// (x2, y2) as d·C1 on its own curve.
TEST_F(EncryptionTest, NoBytesGiveC1AndC3Alone) {
    KeyTexts key = ModuleKey();
    Enciphered empty = Encrypt({}, key);
    ASSERT_EQ(empty.result, ErrNone);
    EXPECT_EQ(empty.block.size(), 97u);
    EXPECT_EQ(Bytes(empty.block.begin() + 65, empty.block.end()), Sm3(SharedPointOfBlock(key.priv, empty.block)));
    Deciphered back = Decrypt(empty.block, key.priv);
    EXPECT_EQ(back.result, ErrNone);
    EXPECT_TRUE(back.plain.empty());
    unsigned char out = 0xEE;
    EXPECT_EQ(SM2Enc(nullptr, 0, empty.block.data(), key.x.c_str(), key.y.c_str()), ErrNone);
    EXPECT_EQ(SM2Dec(empty.block.data(), 97, &out, key.priv.c_str()), ErrNone);
    EXPECT_EQ(out, 0xEE);
}

TEST_F(EncryptionTest, EachBlockDrawsAFreshEphemeralKey) {
    KeyTexts key = ModuleKey();
    Bytes plain = Pattern(40);
    Enciphered first = Encrypt(plain, key);
    Enciphered second = Encrypt(plain, key);
    EXPECT_NE(Bytes(first.block.begin(), first.block.begin() + 65),
              Bytes(second.block.begin(), second.block.begin() + 65));
    EXPECT_NE(first.block, second.block);
    EXPECT_EQ(Decrypt(second.block, key.priv).plain, plain);
}

// A one-byte block meets a zero key-stream byte once in 256: such a block
// must not carry its message as it stands. A thousand blocks find that
// case with a chance of 98%.
TEST_F(EncryptionTest, NoBlockCarriesItsMessageInTheClear) {
    KeyTexts key = ModuleKey();
    const Bytes plain = {0x5A};
    for (int i = 0; i < 1000; ++i) {
        Enciphered ours = Encrypt(plain, key);
        ASSERT_EQ(ours.result, ErrNone);
        ASSERT_NE(ours.block[65], plain[0]) << "block " << i << " left its message plain";
    }
}

// A changed C2 or C3 fails the check value, and out still holds what the
// block deciphers to: C2 changes its own plain byte and no other.
TEST_F(EncryptionTest, AChangedC2OrC3FailsTheCheckButStillDeciphers) {
    KeyTexts key = ModuleKey();
    Bytes plain = Pattern(50);
    Enciphered ours = Encrypt(plain, key);
    ASSERT_EQ(ours.result, ErrNone);

    Bytes changed_c2 = ours.block;
    changed_c2[65 + 10] ^= 0x5A;
    Deciphered from_c2 = Decrypt(changed_c2, key.priv);
    EXPECT_EQ(from_c2.result, ErrSM2Digest);
    Bytes expected = plain;
    expected[10] ^= 0x5A;
    EXPECT_EQ(from_c2.plain, expected);

    Bytes changed_c3 = ours.block;
    changed_c3.back() ^= 0x01;
    Deciphered from_c3 = Decrypt(changed_c3, key.priv);
    EXPECT_EQ(from_c3.result, ErrSM2Digest);
    EXPECT_EQ(from_c3.plain, plain);

    EXPECT_EQ(Decrypt(ours.block, ModuleKey().priv).result, ErrSM2Digest);
}

TEST_F(EncryptionTest, TheFormatByteIsNotExamined) {
    KeyTexts key = ModuleKey();
    Bytes plain = Pattern(20);
    Enciphered ours = Encrypt(plain, key);
    ours.block[0] = 0x07;
    Deciphered back = Decrypt(ours.block, key.priv);
    EXPECT_EQ(back.result, ErrNone);
    EXPECT_EQ(back.plain, plain);
}

// The published algorithm refuses points off the curve: a recipient key
// off it would give a block nobody can decipher, and a C1 off it would
// multiply the private key with a point of another curve.
TEST_F(EncryptionTest, PointsOffTheCurveAreRefusedBeforeAnyOutput) {
    KeyTexts key = ModuleKey();
    KeyTexts off = key;
    off.y.back() = off.y.back() == '1' ? '2' : '1';
    Enciphered to_off = Encrypt(Pattern(10), off);
    EXPECT_EQ(to_off.result, ErrSM2CheckKey);
    EXPECT_EQ(to_off.block, Bytes(10 + kOverhead, 0xEE));

    Enciphered ours = Encrypt(Pattern(10), key);
    Bytes bad_c1 = ours.block;
    bad_c1[64] ^= 0x01;  // last byte of y1
    Deciphered from_bad = Decrypt(bad_c1, key.priv);
    EXPECT_EQ(from_bad.result, ErrSM2Affine);
    EXPECT_EQ(from_bad.plain, Bytes(10, 0xEE));
}

// One buffer may hold the message and receive its block, and the other way
// round: the block's C2 is where the message is wanted back.
TEST_F(EncryptionTest, BlocksAreMadeAndReadInPlace) {
    KeyTexts key = ModuleKey();
    const Bytes plain = Pattern(40);
    Bytes buffer(plain.size() + kOverhead, 0);
    std::copy(plain.begin(), plain.end(), buffer.begin());
    ASSERT_EQ(SM2Enc(buffer.data(), 40, buffer.data(), key.x.c_str(), key.y.c_str()), ErrNone);
    EXPECT_EQ(Decrypt(buffer, key.priv).plain, plain);
    ASSERT_EQ(SM2Dec(buffer.data(), static_cast<int>(buffer.size()), buffer.data(), key.priv.c_str()), ErrNone);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 40), plain);
}

TEST_F(EncryptionTest, LengthsAndTextsThatCannotBeUsedAreRefusedWithoutWriting) {
    KeyTexts key = ModuleKey();
    Bytes block(200, 0xEE);
    const Bytes untouched = block;
    EXPECT_EQ(SM2Enc(block.data(), -1, block.data() + 100, key.x.c_str(), key.y.c_str()), ErrLengthRange);
    EXPECT_EQ(SM2Enc(block.data(), 3, block.data() + 100, "", key.y.c_str()), ErrSM2Hex);
    EXPECT_EQ(SM2Enc(block.data(), 3, block.data() + 100, key.x.c_str(), nullptr), ErrSM2Hex);
    EXPECT_EQ(SM2Enc(nullptr, 3, block.data(), key.x.c_str(), key.y.c_str()), ErrArgument);
    for (int size : {96, 1, 0, -1}) {
        EXPECT_EQ(SM2Dec(block.data(), size, block.data() + 100, key.priv.c_str()), ErrLengthRange) << size;
    }
    EXPECT_EQ(SM2Dec(block.data(), 100, block.data() + 100, "zz"), ErrSM2Hex);
    EXPECT_EQ(SM2Dec(block.data(), 100, nullptr, key.priv.c_str()), ErrArgument);
    EXPECT_EQ(block, untouched);
}

}  // namespace
}  // namespace sm2test
