// The software SM2 key pairs and signatures of libJplenox_64.so, checked
// against OpenSSL's own SM2. The signing digest is SM3(Z || SM3(M)), so
// OpenSSL, which signs SM3(Z || M'), is handed M' = SM3(M).
#include <openssl/bn.h>
#include <openssl/err.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sm2_test_support.h"

namespace sm2test {
namespace {

struct Signed {
    int result;
    std::string signature;
};

Signed Sign(const char* id, const char* message, const std::string& priv, const void* unused = nullptr) {
    char signature[129];
    std::memset(signature, '#', sizeof signature);
    int result = SM2Sign(id, message, unused, signature, priv.c_str());
    return {result, result == ErrNone ? std::string(signature) : std::string(signature, sizeof signature)};
}

int Verify(const char* id, const char* message, const KeyTexts& key, const std::string& signature) {
    return SM2Verfiy(id, message, key.x.c_str(), key.y.c_str(), signature.c_str());
}

bool IsUpperHex(const std::string& text, std::size_t digits) {
    return text.size() == digits && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// Replaces the 64-digit half `index` (0 for r, 1 for s) of a signature.
std::string WithHalf(std::string signature, int index, const std::string& half) {
    return signature.replace(64 * index, 64, half);
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const std::vector<std::string> kIds = {"", "1234567812345678", "alice@example.org", std::string(200, 'i')};
const std::vector<std::string> kMessages = {"", "abc", "message digest", std::string(1000, 'm')};

using SignatureTest = CurveTest;

TEST_F(SignatureTest, GeneratedKeysAreUpperCaseTextsOfAPairOpenSslAccepts) {
    char priv[65], x[65], y[65];
    ASSERT_EQ(SM2GenKeyBySoft(priv, x, y), ErrNone);
    for (const char* text : {priv, x, y}) EXPECT_TRUE(IsUpperHex(text, 64)) << text;
    // OpenSSL checks that the public key is d·G of the private one.
    EvpKey key = KeyFromTexts({priv, x, y});
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key.get(), nullptr);
    EXPECT_EQ(EVP_PKEY_pairwise_check(context), 1);
    EVP_PKEY_CTX_free(context);
}

// Both directions for keys from both sides, several ids and messages.
TEST_F(SignatureTest, SignaturesCrossBetweenTheModuleAndOpenSsl) {
    std::vector<KeyTexts> keys = {ModuleKey(), TextsOfKey(NewOpenSslKey().get())};
    for (const KeyTexts& texts : keys) {
        EvpKey key = KeyFromTexts(texts);
        for (const std::string& id : kIds) {
            for (const std::string& message : kMessages) {
                SCOPED_TRACE("id of " + std::to_string(id.size()) + " bytes, message of " +
                             std::to_string(message.size()));
                Bytes message_digest = Sm3(BytesOf(message));
                Signed ours = Sign(id.c_str(), message.c_str(), texts.priv);
                ASSERT_EQ(ours.result, ErrNone);
                EXPECT_TRUE(IsUpperHex(ours.signature, 128));
                EXPECT_EQ(Verify(id.c_str(), message.c_str(), texts, ours.signature), ErrNone);
                EXPECT_TRUE(OpenSslVerify(key.get(), id, message_digest, DerOfSignatureText(ours.signature)));

                std::string theirs = SignatureTextOfDer(OpenSslSign(key.get(), id, message_digest));
                EXPECT_EQ(Verify(id.c_str(), message.c_str(), texts, theirs), ErrNone);
            }
        }
    }
}

TEST_F(SignatureTest, AnyChangeOfMessageIdOrSignatureIsRefused) {
    KeyTexts key = ModuleKey();
    Signed good = Sign("alice", "pay 100", key.priv);
    ASSERT_EQ(good.result, ErrNone);
    EXPECT_EQ(Verify("alice", "pay 900", key, good.signature), ErrSM2Verify);
    EXPECT_EQ(Verify("alicf", "pay 100", key, good.signature), ErrSM2Verify);
    EXPECT_EQ(Verify("alice", "pay 100", ModuleKey(), good.signature), ErrSM2Verify);
    for (std::size_t digit : {0u, 63u, 64u, 127u}) {
        std::string changed = good.signature;
        changed[digit] = changed[digit] == '1' ? '2' : '1';
        EXPECT_EQ(Verify("alice", "pay 100", key, changed), ErrSM2Verify) << "digit " << digit;
    }
}

TEST_F(SignatureTest, EachSignatureDrawsAFreshNonce) {
    KeyTexts key = ModuleKey();
    Signed first = Sign("id", "same message", key.priv);
    Signed second = Sign("id", "same message", key.priv);
    EXPECT_NE(first.signature, second.signature);
    EXPECT_EQ(Verify("id", "same message", key, first.signature), ErrNone);
    EXPECT_EQ(Verify("id", "same message", key, second.signature), ErrNone);
}

// Values below 2^248 keep their leading zero digits, and the user digest
// hashes such a coordinate the same from its text and from its number.
TEST_F(SignatureTest, ValuesBelow2To248KeepTheirSixtyFourDigits) {
    std::optional<KeyTexts> small_d, small_x;
    for (int tries = 0; tries < 5000 && !(small_d && small_x); ++tries) {
        KeyTexts key = ModuleKey();
        if (key.priv.starts_with("00")) small_d = key;
        if (key.x.starts_with("00")) small_x = key;
    }
    ASSERT_TRUE(small_d && small_x);
    for (const KeyTexts& key : {*small_d, *small_x}) {
        EXPECT_TRUE(IsUpperHex(key.priv, 64) && IsUpperHex(key.x, 64) && IsUpperHex(key.y, 64));
        Signed s = Sign("id", "small", key.priv);
        ASSERT_EQ(s.result, ErrNone);
        EXPECT_EQ(Verify("id", "small", key, s.signature), ErrNone);
        EXPECT_TRUE(OpenSslVerify(KeyFromTexts(key).get(), "id", Sm3(BytesOf("small")),
                                  DerOfSignatureText(s.signature)));
    }

    std::string small_half;
    for (int tries = 0; tries < 5000 && small_half.empty(); ++tries) {
        Signed s = Sign("id", "small", small_x->priv);
        ASSERT_EQ(s.result, ErrNone);
        if (s.signature.starts_with("00") || s.signature.compare(64, 2, "00") == 0) small_half = s.signature;
    }
    ASSERT_FALSE(small_half.empty());
    EXPECT_TRUE(IsUpperHex(small_half, 128));
    EXPECT_EQ(Verify("id", "small", *small_x, small_half), ErrNone);
    EXPECT_TRUE(OpenSslVerify(KeyFromTexts(*small_x).get(), "id", Sm3(BytesOf("small")),
                              DerOfSignatureText(small_half)));
}

struct PrivateKeyCase {
    const char* priv;
    int result;
};

TEST_F(SignatureTest, PrivateKeysOutsideOneToNMinusTwoAreRefusedWithoutWriting) {
    const PrivateKeyCase cases[] = {
        {"0", ErrSM2Affine},           // 0·G is the point at infinity
        {kOrder, ErrSM2Affine},        // n·G too
        {kOrderPlusOne, ErrSM2CheckKey},  // d is not below n
        {kOrderMinusOne, ErrSM2Sign},  // 1 + d has no inverse modulo n
        {"", ErrSM2Hex},
        {"xyz", ErrSM2Hex},
        {"-5", ErrSM2Hex},
        {" 5", ErrSM2Hex},
    };
    for (const PrivateKeyCase& c : cases) {
        Signed s = Sign("id", "m", c.priv);
        EXPECT_EQ(s.result, c.result) << c.priv;
        EXPECT_EQ(s.signature, std::string(129, '#')) << c.priv;
    }
    EXPECT_EQ(SM2Sign("id", "m", nullptr, nullptr, "5"), ErrArgument);
    ERR_clear_error();
}

// Hex texts are read as their leading run of digits, in either case.
TEST_F(SignatureTest, HexTextsReadTheirLeadingDigitsInEitherCase) {
    KeyTexts key = ModuleKey();
    Signed by_junk = Sign("id", "m", key.priv + "zz!", reinterpret_cast<const void*>(&key));
    Signed by_lower = Sign("id", "m", Lower(key.priv));
    ASSERT_EQ(by_junk.result, ErrNone);
    ASSERT_EQ(by_lower.result, ErrNone);
    EXPECT_EQ(Verify("id", "m", key, by_junk.signature), ErrNone);
    KeyTexts lower{"", Lower(key.x), Lower(key.y)};
    EXPECT_EQ(Verify("id", "m", lower, Lower(by_lower.signature)), ErrNone);
    KeyTexts junk{"", key.x + "-junk", key.y + "\r\n"};
    EXPECT_EQ(Verify("id", "m", junk, by_lower.signature + "trailing"), ErrNone);
}

struct SignatureTextCase {
    const char* what;
    std::string signature;
    int result;
};

TEST_F(SignatureTest, SignatureTextsOfTheWrongShapeOrRangeAreRefused) {
    KeyTexts key = ModuleKey();
    std::string good = Sign("id", "m", key.priv).signature;
    const std::string zero(64, '0');
    const SignatureTextCase cases[] = {
        {"r alone", good.substr(0, 64), ErrSM2Hex},
        {"shorter than r", good.substr(0, 10), ErrSM2Hex},
        {"empty", "", ErrSM2Hex},
        {"s not hex", good.substr(0, 64) + "zz", ErrSM2Hex},
        {"r of 0", WithHalf(good, 0, zero), ErrSM2Verify},
        {"s of 0", WithHalf(good, 1, zero), ErrSM2Verify},
        {"r of n", WithHalf(good, 0, kOrder), ErrSM2Verify},
        {"s of n", WithHalf(good, 1, kOrder), ErrSM2Verify},
    };
    for (const SignatureTextCase& c : cases) EXPECT_EQ(Verify("id", "m", key, c.signature), c.result) << c.what;
    ERR_clear_error();
}

TEST_F(SignatureTest, APublicKeyOffTheCurveFailsTheKeyCheck) {
    KeyTexts key = ModuleKey();
    std::string good = Sign("id", "m", key.priv).signature;
    KeyTexts off = key;
    off.y.back() = off.y.back() == '1' ? '2' : '1';
    EXPECT_EQ(Verify("id", "m", off, good), ErrSM2CheckKey);
    EXPECT_EQ(SM2Verfiy("id", "m", nullptr, key.y.c_str(), good.c_str()), ErrSM2Hex);
    ERR_clear_error();
}

// A refused signature leaves a record in the crypto library's error queue.
TEST_F(SignatureTest, AnOutOfRangeSignatureLeavesOneErrorRecord) {
    KeyTexts key = ModuleKey();
    std::string zero_r = WithHalf(Sign("id", "m", key.priv).signature, 0, std::string(64, '0'));
    ERR_clear_error();
    ASSERT_EQ(Verify("id", "m", key, zero_r), ErrSM2Verify);
    const char* file = nullptr;
    int line = 0;
    unsigned long error = ERR_get_error_all(&file, &line, nullptr, nullptr, nullptr);
    EXPECT_EQ(ERR_GET_LIB(error), ERR_LIB_ECDSA);
    EXPECT_EQ(ERR_GET_REASON(error), 100);  // bad signature
    EXPECT_STREQ(file, "sub_sm2");
    EXPECT_EQ(line, 374);
    EXPECT_EQ(ERR_get_error(), 0u);
}

struct ErrorRecord {
    int library, reason, line;
    bool operator==(const ErrorRecord&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ErrorRecord& record) {
    return out << "library " << record.library << ", reason " << record.reason << ", line " << record.line;
}

// The module's records in the queue, which is emptied; the crypto library's
// own records beside them are left out.
std::vector<ErrorRecord> TakeModuleRecords() {
    std::vector<ErrorRecord> records;
    const char* file = nullptr;
    int line = 0;
    while (unsigned long error = ERR_get_error_all(&file, &line, nullptr, nullptr, nullptr)) {
        if (std::strcmp(file, "sub_sm2") == 0)
            records.push_back({ERR_GET_LIB(error), ERR_GET_REASON(error), line});
    }
    return records;
}

// d = n - 1 passes the key check, but 1 + d = 0 has no inverse: the
// signing equations fail there and say so once.
TEST_F(SignatureTest, APrivateKeyOfNMinusOneLeavesOneSigningRecord) {
    ERR_clear_error();
    ASSERT_EQ(Sign("id", "m", kOrderMinusOne).result, ErrSM2Sign);
    const ErrorRecord no_inverse{ERR_LIB_ECDSA, 3, 277};  // a big-number routine failed
    EXPECT_EQ(TakeModuleRecords(), std::vector<ErrorRecord>{no_inverse});
}

TEST_F(SignatureTest, NullIdsAndMessagesCountAsEmpty) {
    KeyTexts key = ModuleKey();
    Signed s = Sign(nullptr, nullptr, key.priv);
    ASSERT_EQ(s.result, ErrNone);
    EXPECT_EQ(Verify("", "", key, s.signature), ErrNone);
    EXPECT_TRUE(OpenSslVerify(KeyFromTexts(key).get(), "", Sm3({}), DerOfSignatureText(s.signature)));
    EXPECT_EQ(Verify(nullptr, nullptr, key, Sign("", "", key.priv).signature), ErrNone);
}

TEST_F(SignatureTest, BuildingTheCurveAgainReplacesIt) {
    KeyTexts key = ModuleKey();
    std::string signature = Sign("id", "m", key.priv).signature;
    ASSERT_EQ(IniSM2(), ErrNone);
    EXPECT_EQ(Verify("id", "m", key, signature), ErrNone);
}

// y' = p - y: (x, y') is the other point of the curve with the same x.
std::string MirroredY(const std::string& y_hex) {
    BIGNUM* p = nullptr;
    BIGNUM* y = nullptr;
    BN_hex2bn(&p, "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFF");
    BN_hex2bn(&y, y_hex.c_str());
    BN_sub(y, p, y);
    Bytes field(32);
    BN_bn2binpad(y, field.data(), 32);
    BN_free(p);
    BN_free(y);
    return Hex(field);
}

// A repeated key skips its check, so a key that is merely close to the last
// one (same x, same d modulo n) must still get its own full check and result.
TEST_F(SignatureTest, AKeyRepeatedFromTheLastCallServesOnlyThatVeryKey) {
    // d = 1, whose public key is G (GB/T 32918.5).
    const KeyTexts one{"1", "32C4AE2C1F1981195F9904466A39C9948FE30BBFF2660BE1715A4589334C74C7",
                       "BC3736A2F4F6779C59BDCEE36B692153D0A9877CC62A474002DF32E52139F0A0"};
    const KeyTexts other = ModuleKey();
    for (int round = 0; round < 2; ++round) {
        Signed by_one = Sign("id", "m", one.priv);
        ASSERT_EQ(by_one.result, ErrNone);
        EXPECT_TRUE(OpenSslVerify(KeyFromTexts(one).get(), "id", Sm3(BytesOf("m")),
                                  DerOfSignatureText(by_one.signature)));
        EXPECT_EQ(Sign("id", "m", kOrderPlusOne).result, ErrSM2CheckKey);  // n + 1 = 1 modulo n
        EXPECT_EQ(Sign("id", "m", "00" + std::string(one.priv)).result, ErrNone);

        ASSERT_EQ(Verify("id", "m", one, by_one.signature), ErrNone);
        EXPECT_EQ(Verify("id", "m", {"", one.x, MirroredY(one.y)}, by_one.signature), ErrSM2Verify);
        EXPECT_EQ(Verify("id", "m", {"", one.x, one.x}, by_one.signature), ErrSM2CheckKey);
        EXPECT_EQ(Verify("id", "m", one, Sign("id", "m", other.priv).signature), ErrSM2Verify);
        EXPECT_EQ(Verify("id", "m", other, Sign("id", "m", other.priv).signature), ErrNone);
        // A rebuilt curve forgets the held keys; the same texts are checked again.
        ASSERT_EQ(IniSM2(), ErrNone);
    }
    ERR_clear_error();
}

struct NullArgumentCase {
    const char* what;
    std::function<int(char* spare)> call;  // spare: a buffer the call must leave alone
    int result;
};

// A null where a text or an output belongs gets a code before anything is
// read or written; the texts beside it are sound, so only the null can fail.
TEST_F(SignatureTest, NullTextsAndOutputsAreRefusedWithoutWriting) {
    KeyTexts key = ModuleKey();
    std::string hex(2 * (97 + 2) + 1, '\0');  // one piece of 2 bytes and its 97
    ASSERT_EQ(SM2EncString("t", hex.data(), key.x.c_str(), key.y.c_str()), ErrNone);
    const char* x = key.x.c_str();
    const char* y = key.y.c_str();
    char* priv = key.priv.data();
    const NullArgumentCase cases[] = {
        {"key pair without d", [](char* spare) { return SM2GenKeyBySoft(nullptr, spare, spare + 65); }, ErrArgument},
        {"key pair without x", [](char* spare) { return SM2GenKeyBySoft(spare, nullptr, spare + 65); }, ErrArgument},
        {"key pair without y", [](char* spare) { return SM2GenKeyBySoft(spare, spare + 65, nullptr); }, ErrArgument},
        {"text encryption without text", [&](char* spare) { return SM2EncString(nullptr, spare, x, y); },
         ErrArgument},
        {"text encryption without output", [&](char*) { return SM2EncString("t", nullptr, x, y); }, ErrArgument},
        {"text decryption without hex", [&](char* spare) { return SM2DecString(nullptr, spare, priv); },
         ErrArgument},
        {"text decryption without output", [&](char*) { return SM2DecString(hex.data(), nullptr, priv); },
         ErrArgument},
        {"verification without signature", [&](char*) { return SM2Verfiy("id", "m", x, y, nullptr); }, ErrSM2Hex},
    };
    for (const NullArgumentCase& c : cases) {
        std::string spare(3 * 65, '#');
        EXPECT_EQ(c.call(spare.data()), c.result) << c.what;
        EXPECT_EQ(spare, std::string(3 * 65, '#')) << c.what;
    }
}

// Callers build the curve first; one who does not gets a code, not a crash.
TEST(SignatureWithoutCurveTest, EveryCurveFunctionAnswersErrSM2GroupAndWritesNothing) {
    ReleaseSM2();
    char a[65] = "untouched", b[65] = "untouched", c[129] = "untouched";
    EXPECT_EQ(SM2GenKeyBySoft(a, b, c), ErrSM2Group);
    EXPECT_EQ(SM2Sign("id", "m", nullptr, c, "5"), ErrSM2Group);
    EXPECT_EQ(SM2Verfiy("id", "m", "1", "2", "3"), ErrSM2Group);
    unsigned char block[100] = {};
    EXPECT_EQ(SM2Enc(block, 3, block, "1", "2"), ErrSM2Group);
    EXPECT_EQ(SM2Dec(block, 100, block, "5"), ErrSM2Group);
    EXPECT_EQ(SM2EncString("text", c, "1", "2"), ErrSM2Group);
    EXPECT_EQ(SM2DecString(c, a, b), ErrSM2Group);
    for (const char* text : {a, b, c}) EXPECT_STREQ(text, "untouched");
}

TEST(RandomTest, GetRndGivesBytesWithoutTheCurve) {
    ReleaseSM2();
    IniRnd();
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int value = GetRnd();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 255);
        seen.insert(value);
    }
    EXPECT_GT(seen.size(), 200u);
}

}  // namespace
}  // namespace sm2test
