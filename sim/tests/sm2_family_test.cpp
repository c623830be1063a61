// The key model's SM2 family driven with raw request reports; every value it
// computes is checked with OpenSSL, never with the family's own code.
#include <gtest/gtest.h>

#include "family_host.h"
#include "k5_protocol.h"
#include "model/emulated_key.h"
#include "model/families/families.h"
#include "model_exchange.h"
#include "openssl_reference.h"

namespace k5sim {
namespace {

using sm2test::Hex;

const Bytes kFactoryPin = {'1', '2', '3', '4', '5', '6', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kWrongPin(16, 0x55);

std::shared_ptr<const CommandTable> Commands() {
    auto table = std::make_shared<CommandTable>();
    RegisterSm2Commands(*table);
    return table;
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

class Sm2FamilyTest : public ::testing::Test {
protected:
    // One request report (`size` bytes, zero after the fields) and its answer.
    Bytes Exchange(std::uint8_t command, const Bytes& args, std::size_t size = ReportSize) {
        return k5sim::Exchange(key_, command, args, ReportSize, size);
    }

    // A pair made by OpenSSL, stored with 0x32.
    sm2test::KeyTexts StoreOpenSslPair(const std::string& id) {
        const sm2test::KeyTexts texts = sm2test::TextsOfKey(sm2test::NewOpenSslKey().get());
        Bytes user_id(80, 0);
        std::copy(id.begin(), id.end(), user_id.begin());
        const Bytes answer = Exchange(CmdSetSM2KeyPair, Join({sm2test::FromHex(texts.priv), sm2test::FromHex(texts.x),
                                                              sm2test::FromHex(texts.y), user_id}));
        EXPECT_EQ(answer[0], 0x20);
        return texts;
    }

    Bytes Encrypt(const Bytes& plain) {
        return Exchange(CmdSM2Enc, Join({Bytes{static_cast<std::uint8_t>(plain.size())}, plain}));
    }
    Bytes Decrypt(const Bytes& block, const Bytes& pin = kFactoryPin) {
        return Exchange(CmdSM2Dec, Join({pin, Bytes{static_cast<std::uint8_t>(block.size())}, block}));
    }
    Bytes Sign(std::uint8_t command, const Bytes& digest, const Bytes& pin = kFactoryPin) {
        return Exchange(command, Join({pin, digest}));
    }

    EmulatedKey key_{Commands(), 7, 0};
};

TEST_F(Sm2FamilyTest, GeneratedPairIsKeptAndItsPublicKeyIsDTimesG) {
    const Bytes answer = Exchange(CmdGenKeyPair, {});
    ASSERT_EQ(answer[0], 0x20);
    EXPECT_EQ(answer[33], 0x04);
    const Bytes priv = Slice(answer, 1, 32), pub = Slice(answer, 34, 64);
    EXPECT_TRUE(sm2test::IsKeyPair({Hex(priv), Hex(Slice(pub, 0, 32)), Hex(Slice(pub, 32, 32))}));
    EXPECT_EQ(key_.ReadRegion("sm2_private_key"), priv);
    EXPECT_EQ(key_.ReadRegion("sm2_public_key"), pub);
    // The same seed and key id draw the same pair; the next draw differs.
    EmulatedKey twin(Commands(), 7, 0);
    Bytes report(ReportSize, 0);
    report[0] = ReportIdRequest;
    report[1] = CmdGenKeyPair;
    twin.SetFeature(kHost, report);
    EXPECT_EQ(twin.ReadRegion("sm2_private_key"), priv);
    EXPECT_NE(Slice(Exchange(CmdGenKeyPair, {}), 1, 32), priv);
}

TEST_F(Sm2FamilyTest, StoredPairAndIdReadBack) {
    const sm2test::KeyTexts texts = StoreOpenSslPair("alice@example");
    const Bytes answer = Exchange(CmdGetSM2PubKey, {});
    EXPECT_EQ(answer[0], 0x20);
    EXPECT_EQ(Hex(Slice(answer, 1, 32)), texts.x);
    EXPECT_EQ(Hex(Slice(answer, 33, 32)), texts.y);
    Bytes id(80, 0);
    std::string name = "alice@example";
    std::copy(name.begin(), name.end(), id.begin());
    EXPECT_EQ(Slice(answer, 65, 80), id);
    EXPECT_EQ(key_.ReadRegion("sm2_private_key"), sm2test::FromHex(texts.priv));
}

TEST_F(Sm2FamilyTest, BlocksDecipherWithOpenSslAndTheOtherWayRound) {
    const sm2test::KeyTexts texts = StoreOpenSslPair("");
    const sm2test::EvpKey openssl_key = sm2test::KeyFromTexts(texts);
    // 158 plain bytes are the most one answer carries enciphered, 141 the
    // most whose block one request carries.
    for (std::size_t n : {1u, 32u, 33u, 141u, 158u}) {
        SCOPED_TRACE(n);
        const Bytes plain = Pattern(n);
        const Bytes answer = Encrypt(plain);
        ASSERT_EQ(Slice(answer, 0, 2), (Bytes{0x20, 0x01}));
        const Bytes block = Slice(answer, 2, n + 97);
        EXPECT_EQ(sm2test::OpenSslDecrypt(openssl_key.get(), sm2test::DerOfBlock(block)), plain);
        if (n > 141) continue;

        const Bytes theirs = sm2test::BlockOfDer(sm2test::OpenSslEncrypt(openssl_key.get(), plain));
        const Bytes deciphered = Decrypt(theirs);
        EXPECT_EQ(Slice(deciphered, 0, 3), (Bytes{0x20, 0x01, 0x20}));
        EXPECT_EQ(Slice(deciphered, 3, n), plain);
    }
}

TEST_F(Sm2FamilyTest, NoBlockCarriesItsPlainTextBare) {
    // A one-byte block meets a key stream of zeros once in 256 draws of k;
    // its C2 would then be the plain byte itself. The key's seed is fixed, so
    // these draws are the same at every run, and they meet it.
    ASSERT_EQ(Exchange(CmdGenKeyPair, {})[0], 0x20);
    const Bytes plain = {0x5A};
    int bare = 0;
    for (int i = 0; i < 1024; ++i) {
        const Bytes answer = Encrypt(plain);
        ASSERT_EQ(Slice(answer, 0, 2), (Bytes{0x20, 0x01}));
        if (answer[2 + 65] == plain[0]) ++bare;
    }
    EXPECT_EQ(bare, 0);
}

TEST_F(Sm2FamilyTest, EmptyBlockIsC1AndTheDigestOfTheSharedPoint) {
    const sm2test::KeyTexts texts = StoreOpenSslPair("");
    const Bytes answer = Encrypt({});
    ASSERT_EQ(Slice(answer, 0, 2), (Bytes{0x20, 0x01}));
    const Bytes block = Slice(answer, 2, 97);
    EXPECT_EQ(Slice(block, 65, 32), sm2test::Sm3(sm2test::SharedPointOfBlock(texts.priv, block)));
    EXPECT_EQ(Slice(Decrypt(block), 0, 4), (Bytes{0x20, 0x01, 0x20, 0x00}));
}

TEST_F(Sm2FamilyTest, SignaturesVerifyWithOpenSsl) {
    const Bytes digest = sm2test::Sm3(sm2test::BytesOf("a message"));
    // A stored id of zeros signs for the id of no bytes.
    for (const std::string id : {"", "1234567812345678"}) {
        SCOPED_TRACE(id);
        const sm2test::KeyTexts texts = StoreOpenSslPair(id);
        const sm2test::EvpKey openssl_key = sm2test::KeyFromTexts(texts);
        const Bytes of_message = Sign(CmdSign, digest);
        ASSERT_EQ(Slice(of_message, 0, 2), (Bytes{0x20, 0x20}));
        const Bytes der = sm2test::DerOfSignatureText(Hex(Slice(of_message, 2, 64)));
        EXPECT_TRUE(sm2test::OpenSslVerify(openssl_key.get(), id, digest, der));
        EXPECT_FALSE(sm2test::OpenSslVerify(openssl_key.get(), id + "x", digest, der));
        EXPECT_FALSE(sm2test::OpenSslVerifyDigest(openssl_key.get(), digest, der));

        const Bytes itself = Sign(CmdSign2, digest);
        ASSERT_EQ(Slice(itself, 0, 2), (Bytes{0x20, 0x20}));
        EXPECT_TRUE(sm2test::OpenSslVerifyDigest(openssl_key.get(), digest,
                                                 sm2test::DerOfSignatureText(Hex(Slice(itself, 2, 64)))));
    }
}

TEST_F(Sm2FamilyTest, VerifyGivesTheVerdictOnOpenSslSignatures) {
    const sm2test::KeyTexts texts = StoreOpenSslPair("");
    const sm2test::EvpKey openssl_key = sm2test::KeyFromTexts(texts);
    const Bytes e = Pattern(32);
    const Bytes signature =
        sm2test::FromHex(sm2test::SignatureTextOfDer(sm2test::OpenSslSignDigest(openssl_key.get(), e)));
    EXPECT_EQ(Slice(Exchange(CmdVerify, Join({e, signature})), 0, 3), (Bytes{0x20, 0x01, 0x00}));
    Bytes other = e;
    other[31] ^= 1;
    EXPECT_EQ(Slice(Exchange(CmdVerify, Join({other, signature})), 0, 2), (Bytes{0x20, 0x00}));
    EXPECT_EQ(Slice(Exchange(CmdVerify, Join({e, Bytes(64, 0)})), 0, 2), (Bytes{0x20, 0x00}));
}

TEST_F(Sm2FamilyTest, PinGuardsThePrivateKeyAndCanBeChanged) {
    StoreOpenSslPair("");
    const Bytes block = Slice(Encrypt(Pattern(5)), 2, 102);
    const Bytes digest = Pattern(32);
    EXPECT_EQ(Slice(Decrypt(block, kWrongPin), 0, 4), (Bytes{0x20, 0x00, 0x01, 0x00}));
    EXPECT_EQ(Slice(Sign(CmdSign, digest, kWrongPin), 0, 3), (Bytes{0x20, 0x01, 0x00}));
    EXPECT_EQ(Slice(Sign(CmdSign2, digest, kWrongPin), 0, 3), (Bytes{0x20, 0x01, 0x00}));

    const Bytes new_pin = Pattern(16);
    EXPECT_EQ(Slice(Exchange(CmdSetPin, Join({kWrongPin, new_pin})), 0, 2), (Bytes{0x20, 0x01}));
    EXPECT_EQ(key_.ReadRegion("sm2_pin"), kFactoryPin);
    EXPECT_EQ(Slice(Exchange(CmdSetPin, Join({kFactoryPin, new_pin})), 0, 2), (Bytes{0x20, 0x20}));
    EXPECT_EQ(key_.ReadRegion("sm2_pin"), new_pin);
    EXPECT_EQ(Decrypt(block, kFactoryPin)[2], 0x01);
    EXPECT_EQ(Slice(Decrypt(block, new_pin), 0, 8), Join({Bytes{0x20, 0x01, 0x20}, Pattern(5)}));
}

TEST_F(Sm2FamilyTest, BrokenBlocksAndUnusablePairsAreRefused) {
    const Bytes digest = Pattern(32);
    // A new key holds no pair.
    EXPECT_EQ(Slice(Encrypt(Pattern(4)), 0, 2), (Bytes{0x03, 0x00}));
    EXPECT_EQ(Slice(Decrypt(Bytes(97, 1)), 0, 3), (Bytes{0x03, 0x00, 0x20}));
    EXPECT_EQ(Slice(Sign(CmdSign, digest), 0, 2), (Bytes{0x03, 0x20}));
    EXPECT_EQ(Slice(Exchange(CmdVerify, Join({digest, Bytes(64, 1)})), 0, 2), (Bytes{0x03, 0x00}));

    StoreOpenSslPair("");
    Bytes block = Slice(Encrypt(Pattern(10)), 2, 107);
    EXPECT_EQ(Slice(Decrypt(Slice(block, 0, 96)), 0, 3), (Bytes{0x02, 0x00, 0x20}));
    block[106] ^= 1;  // C3
    EXPECT_EQ(Slice(Decrypt(block), 0, 4), (Bytes{0x20, 0x00, 0x20, 0x00}));
    block[106] ^= 1;
    block[1] ^= 1;  // C1 off the curve
    EXPECT_EQ(Slice(Decrypt(block), 0, 3), (Bytes{0x20, 0x00, 0x20}));

    // d = n - 1 deciphers but cannot sign: 1 + d has no inverse.
    key_.WriteRegion("sm2_private_key", 0,
                     sm2test::FromHex("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54122"));
    EXPECT_EQ(Slice(Sign(CmdSign2, digest), 0, 2), (Bytes{0x03, 0x20}));
}

TEST_F(Sm2FamilyTest, FieldsPastTheReportAreRefusedNotGuessed) {
    StoreOpenSslPair("");
    struct Case {
        const char* name;
        std::uint8_t command;
        Bytes args;
        std::size_t report_size;
    };
    const Case cases[] = {
        {"enc of 159 bytes, whose block no answer holds", CmdSM2Enc, Join({Bytes{159}, Pattern(159)}), ReportSize},
        {"enc whose plain bytes the report cuts", CmdSM2Enc, Join({Bytes{100}, Pattern(100)}), 60},
        {"dec whose block the report cuts", CmdSM2Dec, Join({kFactoryPin, Bytes{200}, Pattern(200)}), 150},
        {"dec without the whole PIN", CmdSM2Dec, kFactoryPin, 10},
        {"sign without the whole digest", CmdSign, Join({kFactoryPin, Pattern(32)}), 40},
        {"verify without the whole signature", CmdVerify, Pattern(96), 90},
        {"set pair without the whole id", CmdSetSM2KeyPair, Pattern(176), 170},
        {"set PIN without the new PIN", CmdSetPin, Join({kFactoryPin, Pattern(16)}), 30},
    };
    const Bytes pair = key_.ReadRegion("sm2_private_key");
    for (const Case& c : cases) {
        EXPECT_EQ(Exchange(c.command, c.args, c.report_size)[0], 0x02) << c.name;
    }
    EXPECT_EQ(key_.ReadRegion("sm2_private_key"), pair);
    EXPECT_EQ(key_.ReadRegion("sm2_pin"), kFactoryPin);
}

}  // namespace
}  // namespace k5sim
