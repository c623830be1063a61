// The bridge's SM2 operations on the emulated key: the bytes each request
// carries, the piece form of texts without their NUL, the answer tests and
// what is written after a failure, and signatures and ciphertexts checked
// across the key, the software module and OpenSSL.
#include <cstring>
#include <functional>
#include <string>

#include "k5.h"
#include "operation_fixture.h"
#include "sm2_fixture.h"

namespace k5test {
namespace {

using sm2test::Hex;

const std::string kUserId = "1234567812345678";
const std::string kFactoryPinText = "123456";
// 64 digits, the hex text of 32 zero bytes: what a key text holds after a failure.
const std::string kZeroKeyText(64, '0');

class K5Sm2Test : public Sm2Test {
protected:
    // The key's hex text of a text, from the bridge.
    std::string EncString(const std::string& text) {
        // Each started piece of 128 characters needs 225 cipher bytes, or 450 digits, and one NUL
        // closes the text. For 129 characters that is 2 * 2 * 225 + 1 = 901. The x filling makes a
        // missing NUL visible, because the returned copy would then run on past the digits.
        std::string out(2 * (text.size() / 128 + 1) * 225 + 1, 'x');
        EXPECT_EQ(GlobalK5.SM2_EncString(text.c_str(), out.data(), path()), ErrNone);
        return out.c_str();
    }
};

TEST_F(K5Sm2Test, RequestsCarryTextsAsTheirFields) {
    // 68 digits make 34 bytes; the request must carry the 32 bytes of AA and drop the two of BB,
    // so they do not spill into the next field.
    const std::string long_key = std::string(64, 'A') + "BBBB";  // past its 32 bytes
    const std::string id10 = "0123456789";
    const std::string signature120(120, 'C');
    const std::string signature130(130, 'D');  // past its 64 bytes
    // 97 bytes is what a slot holds beyond its text (225 - 128), so this slot has no room for any
    // plain byte.
    const std::string slot97(2 * 97, 'B');
    char a[K5::kSm2KeyTextSize], b[K5::kSm2KeyTextSize], c[K5::kSm2KeyTextSize], id[K5::kSm2UserIdTextSize];
    // The two characters of "hi" give 2 + 97 = 99 cipher bytes, hence 198 digits and the NUL.
    char hex[2 * 99 + 1];
    Bytes plain(1);
    std::int32_t verdict = 0;
    struct Case {
        const char* name;
        std::function<int()> call;
        Bytes head;
    };
    // Short texts are filled with zeros up to their field. In the first row "0102" becomes 01 02
    // and 30 zeros, the empty third text becomes 32 zeros, and the id follows at once. PINs have
    // 16 bytes: six digits get ten zeros, and the 20-letter PIN is cut after "p".
    const Case cases[] = {
        {"pair with a 10-byte id and an over-long key text",
         [&] { return GlobalK5.Set_SM2_KeyPair(long_key.c_str(), "0102", "", id10.c_str(), path()); },
         Concat(FromHex("0232"), Concat(Bytes(32, 0xAA), Concat(Concat(FromHex("0102"), Bytes(30 + 32, 0)),
                                                                 sm2test::BytesOf(id10))))},
        {"pair with an empty id", [&] { return GlobalK5.Set_SM2_KeyPair("11", "22", "33", "", path()); },
         Concat(FromHex("023211"), Concat(Bytes(31, 0), Concat(FromHex("22"), Concat(Bytes(31, 0), FromHex("33")))))},
        {"PIN of 6 characters", [&] { return GlobalK5.QvSetPin("123456", "abcdefghijklmnopqrst", path()); },
         Concat(FromHex("0236313233343536"), Concat(Bytes(10, 0), sm2test::BytesOf("abcdefghijklmnop")))},
        {"signature text of 120 digits",
         [&] { return GlobalK5.QvVerfiy("", "", "", "", signature120.c_str(), &verdict, path()); },
         Concat(Concat(FromHex("0252"), Bytes(32, 0xEE)), Bytes(60, 0xCC))},
        {"signature text of 130 digits",
         [&] { return GlobalK5.QvVerfiy("", "", "", "", signature130.c_str(), &verdict, path()); },
         Concat(Concat(FromHex("0252"), Bytes(32, 0xEE)), Bytes(64, 0xDD))},
        {"generate", [&] { return GlobalK5.QV_GenKeyPair(a, b, c, path()); }, FromHex("0237")},
        {"read the public key", [&] { return GlobalK5.Get_SM2_PubKey(a, b, id, path()); }, FromHex("0233")},
        {"encipher a text without its NUL", [&] { return GlobalK5.SM2_EncString("hi", hex, path()); },
         FromHex("0234026869")},
        {"decipher a slot of 97 bytes",
         [&] { return GlobalK5.SM2_DecString(slot97.c_str(), plain.data(), "123456", path()); },
         Concat(Concat(FromHex("0235313233343536"), Bytes(10, 0)), Concat({97}, Bytes(97, 0xBB)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_.ClearLog(key_.id);
        // The result is not checked, because this test is about the request alone, and that has
        // gone out whatever the key answers.
        c.call();
        // An ASSERT rather than an EXPECT, since the next line takes element 0 and would read past
        // an empty list.
        ASSERT_EQ(Sent().size(), 1u);
        Bytes sent = Sent()[0];
        // The digest fills the 32 bytes from offset 2 to 33. Overwriting it with the EE bytes of
        // the expected heads leaves the signature field to be compared.
        if (sent[1] == CmdVerify) std::fill(sent.begin() + 2, sent.begin() + 34, 0xEE);  // e is checked below
        EXPECT_EQ(sent, Report(c.head));
    }
}

TEST_F(K5Sm2Test, GeneratedPairIsWrittenAsTextsAndZerosWhenTheKeyIsAbsent) {
    char priv[K5::kSm2KeyTextSize], x[K5::kSm2KeyTextSize], y[K5::kSm2KeyTextSize];
    ASSERT_EQ(GlobalK5.QV_GenKeyPair(priv, x, y, path()), ErrNone);
    EXPECT_EQ(priv, UpperHex(Region("sm2_private_key")));
    // The key stores the public key as x followed directly by y, so joining the two texts must
    // give the region's hex.
    EXPECT_EQ(std::string(x) + y, UpperHex(Region("sm2_public_key")));
    EXPECT_TRUE(sm2test::IsKeyPair({priv, x, y}));

    sim_.Remove(key_.id);
    // The buffers still hold the good pair from the first call. Overwriting them with x shows that
    // the zeros found later were written by the failing call.
    std::memset(priv, 'x', sizeof priv);
    std::memset(x, 'x', sizeof x);
    std::memset(y, 'x', sizeof y);
    EXPECT_EQ(GlobalK5.QV_GenKeyPair(priv, x, y, "/dev/hidraw99"), ErrOpen);
    // Comparing the full buffer size, 64 digits and the NUL, also proves the terminator; a
    // comparison as C strings would stop short of it.
    for (const char* text : {priv, x, y}) EXPECT_EQ(std::string(text, sizeof priv), kZeroKeyText + '\0');
}

TEST_F(K5Sm2Test, PublicKeyAndAnIdWithoutZeroByteReadBackAsTexts) {
    const sm2test::KeyTexts texts = StoreOpenSslPair();
    const Bytes id(80, 'U');
    sim_.WriteRegion(key_.id, "sm2_user_id", 0, id);
    char x[K5::kSm2KeyTextSize], y[K5::kSm2KeyTextSize], user_id[K5::kSm2UserIdTextSize];
    // The stored id fills 80 bytes without a zero, so the bridge has to add the NUL itself. On
    // this x filling, a missing NUL would make the text longer than 80 characters.
    std::memset(user_id, 'x', sizeof user_id);
    ASSERT_EQ(GlobalK5.Get_SM2_PubKey(x, y, user_id, path()), ErrNone);
    EXPECT_EQ(x, texts.x);
    EXPECT_EQ(y, texts.y);
    EXPECT_EQ(std::string(user_id), std::string(80, 'U'));
}

TEST_F(K5Sm2Test, KeySignaturesVerifyEverywhereAndSoftwareOnesOnTheKey) {
    const sm2test::KeyTexts texts = StoreOpenSslPair(kUserId);
    const std::string message = "message signed by the key";
    char signature[K5::kSm2SignatureTextSize];
    ASSERT_EQ(GlobalK5.QvSign(message.c_str(), signature, kFactoryPinText.c_str(), path()), ErrNone);
    const Bytes message_digest = sm2test::Sm3(sm2test::BytesOf(message));
    // The request carries the PIN and the SM3 digest of the message, but no user id. The signature
    // still verifies under kUserId below, so the id must come from the one stored with the pair.
    // Signing after storing another id would give signatures that fail these checks.
    EXPECT_EQ(Sent().back(), Report(Concat(Concat(FromHex("0251"), kFactoryPin), message_digest)));

    // -1 is neither of the two verdicts expected below, so reading 1 afterwards proves that the
    // call wrote it.
    std::int32_t verdict = -1;
    EXPECT_EQ(GlobalK5.QvVerfiy(kUserId.c_str(), message.c_str(), texts.x.c_str(), texts.y.c_str(), signature,
                                &verdict, path()),
              ErrNone);
    EXPECT_EQ(verdict, 1);
    // A signature that does not match is no error: the call returns ErrNone and only the verdict
    // is 0. A caller that looks at the return code alone would accept it.
    EXPECT_EQ(GlobalK5.QvVerfiy(kUserId.c_str(), "another message", texts.x.c_str(), texts.y.c_str(), signature,
                                &verdict, path()),
              ErrNone);
    EXPECT_EQ(verdict, 0);

    // The software module has no verdict parameter and tells the outcome by its return code.
    // OpenSSL is handed the digest and the signature in DER form instead of the message and the
    // hex text.
    EXPECT_EQ(SM2Verfiy(kUserId.c_str(), message.c_str(), texts.x.c_str(), texts.y.c_str(), signature), ErrNone);
    EXPECT_TRUE(sm2test::OpenSslVerify(openssl_key_.get(), kUserId, sm2test::Sm3(sm2test::BytesOf(message)),
                                       sm2test::DerOfSignatureText(signature)));

    char software[K5::kSm2SignatureTextSize];
    ASSERT_EQ(SM2Sign(kUserId.c_str(), message.c_str(), nullptr, software, texts.priv.c_str()), ErrNone);
    // The last verdict was 0; the reset keeps this check independent of the calls before it.
    verdict = -1;
    EXPECT_EQ(GlobalK5.QvVerfiy(kUserId.c_str(), message.c_str(), texts.x.c_str(), texts.y.c_str(), software,
                                &verdict, path()),
              ErrNone);
    EXPECT_EQ(verdict, 1);
}

TEST_F(K5Sm2Test, SigningWithAWrongPinLeavesZeroDigits) {
    StoreOpenSslPair();
    char signature[K5::kSm2SignatureTextSize];
    std::memset(signature, 'x', sizeof signature);
    // Only the last digit differs from the PIN that signed successfully above, so the refusal
    // rests on the full PIN being compared.
    EXPECT_EQ(GlobalK5.QvSign("m", signature, "123457", path()), ErrPinRefused);
    EXPECT_EQ(std::string(signature, sizeof signature), std::string(128, '0') + '\0');
}

// Each command's status, ok and PIN bytes are tested in that command's own
// order (deciphering tests the PIN first and the status last), and a
// refused answer's payload never reaches the caller.
TEST_F(K5Sm2Test, AnswerTestsRunInTheirCommandsOrder) {
    constexpr unsigned char kUntouched = 0xEE;
    char a[K5::kSm2KeyTextSize], b[K5::kSm2KeyTextSize], c[K5::kSm2KeyTextSize];
    // One character gives 1 + 97 = 98 cipher bytes, so hex has room for 196 digits and the NUL.
    char id[K5::kSm2UserIdTextSize], signature[K5::kSm2SignatureTextSize], hex[2 * 98 + 1];
    Bytes plain(128, kUntouched);
    // 450 digits are exactly one full slot of 225 bytes, so deciphering makes a single exchange
    // and meets the single scripted answer.
    const std::string cipher_hex(2 * 225, '5');
    const auto gen = [&] { return GlobalK5.QV_GenKeyPair(a, b, c, path()); };
    const auto store = [&] { return GlobalK5.Set_SM2_KeyPair("01", "02", "03", "id", path()); };
    const auto read = [&] { return GlobalK5.Get_SM2_PubKey(a, b, id, path()); };
    const auto set_pin = [&] { return GlobalK5.QvSetPin("123456", "654321", path()); };
    const auto encipher = [&] { return GlobalK5.SM2_EncString("t", hex, path()); };
    const auto decipher = [&] { return GlobalK5.SM2_DecString(cipher_hex.c_str(), plain.data(), "123456", path()); };
    const auto sign = [&] { return GlobalK5.QvSign("m", signature, "123456", path()); };
    struct Case {
        const char* name;
        std::uint8_t command;
        const char* answer;
        std::function<int()> call;
        int result;
    };
    // 0x20 is the good value of a status or PIN byte. An order is proved by an answer that fails
    // several tests at once, where the code returned names the first. For deciphering, 000001
    // fails all three and gives the PIN error, 000020 passes only the PIN and gives ErrSM2Failed,
    // and 010120 has only its status left to fail.
    const Case cases[] = {
        {"generate: status", CmdGenKeyPair, "21", gen, ErrGenKeyPair},
        {"store: status", CmdSetSM2KeyPair, "21", store, ErrSM2Status},
        {"read: status", CmdGetSM2PubKey, "21", read, ErrSM2Status},
        {"PIN: status before PIN", CmdSetPin, "2101", set_pin, ErrSM2Status},
        {"PIN: refused", CmdSetPin, "2021", set_pin, ErrPinRefused},
        {"encipher: status before ok", CmdSM2Enc, "2100", encipher, ErrSM2Status},
        {"encipher: not done", CmdSM2Enc, "2000", encipher, ErrSM2Failed},
        {"decipher: PIN before all", CmdSM2Dec, "000001", decipher, ErrPinRefused},
        {"decipher: ok before status", CmdSM2Dec, "000020", decipher, ErrSM2Failed},
        {"decipher: status last", CmdSM2Dec, "010120", decipher, ErrSM2Status},
        {"sign: PIN before status", CmdSign, "0101", sign, ErrPinRefused},
        {"sign: status", CmdSign, "0120", sign, ErrSM2Status},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // The 200 bytes of 0x77 after the tested bytes stand for a payload; if the bridge copied
        // it before testing, the pattern would turn up in the caller's buffers.
        sim_.ScriptAnswer(key_.id, Concat(FromHex(t.answer), Bytes(200, 0x77)), t.command);
        EXPECT_EQ(t.call(), t.result);
        EXPECT_EQ(plain, Bytes(128, kUntouched)) << "a refused answer's plain bytes were copied";
    }
    // The texts written whatever the result hold zeros, not the refused payload.
    EXPECT_EQ(std::string(a), kZeroKeyText);
    // Signing was refused in both of its rows, so the signature text must have been written as 128
    // zero digits instead of the digits 77.
    EXPECT_EQ(std::string(signature), std::string(128, '0'));
}

TEST_F(K5Sm2Test, VerdictIsWrittenWheneverTheExchangeSucceeded) {
    std::int32_t verdict = 7;
    sim_.ScriptAnswer(key_.id, FromHex("0101"), CmdVerify);
    EXPECT_EQ(GlobalK5.QvVerfiy("", "", "", "", "", &verdict, path()), ErrSM2Status);
    // The verdict reads 1 although the call failed on its status, so it means something only
    // together with ErrNone.
    EXPECT_EQ(verdict, 1);
    // The verdict byte is zero-extended, never taken as a signed byte.
    sim_.ScriptAnswer(key_.id, FromHex("20FE"), CmdVerify);
    EXPECT_EQ(GlobalK5.QvVerfiy("", "", "", "", "", &verdict, path()), ErrNone);
    // 0xFE is 254; read as a signed byte it would have become -2.
    EXPECT_EQ(verdict, 0xFE);
    verdict = 7;
    sim_.InjectFault(key_.id, k5sim::SimClient::Fault::GetFails);
    EXPECT_EQ(GlobalK5.QvVerfiy("", "", "", "", "", &verdict, path()), ErrReceive);
    // With no answer there is nothing to write, and the caller's 7 stays. Unlike the key and
    // signature texts, the verdict is not cleared on failure.
    EXPECT_EQ(verdict, 7);
}

TEST_F(K5Sm2Test, TextsAreEncipheredWithoutTheirNulInPiecesOf128) {
    StoreOpenSslPair();
    struct Case {
        std::size_t length;
        std::vector<int> pieces;
        std::size_t digits;
    };
    // A piece of n characters gives 2 * (n + 97) digits. One character gives 196, 128 give 450,
    // and 129 are split into 128 and 1, so 450 + 196 = 646. The length 128 also shows that a full
    // piece is not followed by an empty one.
    for (const Case& c : {Case{1, {1}, 196}, Case{128, {128}, 450}, Case{129, {128, 1}, 646}}) {
        SCOPED_TRACE(c.length);
        sim_.ClearLog(key_.id);
        const std::string text(c.length, 't');
        const std::string hex = EncString(text);
        EXPECT_EQ(hex.size(), c.digits);
        std::vector<int> pieces;
        // Byte 2 of an enciphering request, after the report number and the command, is the
        // piece's length.
        for (const Bytes& request : SentWith(CmdSM2Enc)) pieces.push_back(request[2]);
        EXPECT_EQ(pieces, c.pieces);
    }
    sim_.ClearLog(key_.id);
    char out[4] = "xyz";
    EXPECT_EQ(GlobalK5.SM2_EncString("", out, path()), ErrNone);
    // An empty text gives an empty result: one NUL over the "xyz" and no exchange with the key.
    EXPECT_EQ(out[0], '\0');
    EXPECT_TRUE(Sent().empty());
}

TEST_F(K5Sm2Test, CipherTextsCrossBetweenTheKeyAndTheSoftwareModule) {
    const sm2test::KeyTexts texts = StoreOpenSslPair();
    const std::string text(200, 'k');
    std::string hex = EncString(text);
    std::string plain(256, '\0');
    // 200 characters cross as pieces of 128 and 72, so the software module must split the cipher
    // text where the key's form does.
    ASSERT_EQ(SM2DecString(hex.data(), plain.data(), const_cast<char*>(texts.priv.c_str())), ErrNone);
    EXPECT_EQ(plain.c_str(), text);

    const std::string software_text(140, 's');
    // The software module enciphers the NUL too, so 140 characters are 141 bytes, in pieces of 128
    // and 13. With 97 more for each piece that is 335 cipher bytes, 670 digits and the closing
    // NUL.
    std::string software_hex(2 * (2 * 97 + 141) + 1, '\0');
    ASSERT_EQ(SM2EncString(software_text.c_str(), software_hex.data(), texts.x.c_str(), texts.y.c_str()), ErrNone);
    Bytes out(141, 0xEE);
    ASSERT_EQ(GlobalK5.SM2_DecString(software_hex.c_str(), out.data(), kFactoryPinText.c_str(), path()), ErrNone);
    EXPECT_EQ(out, Concat(sm2test::BytesOf(software_text), {0}));  // the software module's NUL comes back
}

TEST_F(K5Sm2Test, ShortLastCipherSlotIsRefusedBeforeItsExchange) {
    const sm2test::KeyTexts texts = StoreOpenSslPair();
    // A 128-byte piece's slot and 75 more bytes: 300 cipher bytes.
    const std::string hex = EncString(std::string(128, 'a')) + std::string(150, '5');
    sim_.ClearLog(key_.id);
    Bytes out(256, 0xEE);
    // The last slot has 75 bytes, fewer than the 97 a slot needs before any text, so it is refused
    // without asking the key.
    EXPECT_EQ(GlobalK5.SM2_DecString(hex.c_str(), out.data(), kFactoryPinText.c_str(), path()), ErrSM2Failed);
    const auto requests = SentWith(CmdSM2Dec);
    ASSERT_EQ(requests.size(), 1u);
    // Offset 18 follows the report number, the command and the 16 PIN bytes, and holds the slot's
    // length: 225 for the full first slot.
    EXPECT_EQ(requests[0][18], 225);
    // The first piece was handed over before the short slot was met. After an error the output may
    // hold a valid beginning, so only the return code tells whether the text is complete.
    EXPECT_EQ(Slice(out, 0, 128), Bytes(128, 'a'));
    EXPECT_EQ(Slice(out, 128, 128), Bytes(128, 0xEE));
}

TEST_F(K5Sm2Test, WrongPinStopsDecipheringAtTheFirstPiece) {
    StoreOpenSslPair();
    // 300 characters make pieces of 128, 128 and 44, so there are three slots on which the wrong
    // PIN could be tried.
    const std::string hex = EncString(std::string(300, 'p'));
    sim_.ClearLog(key_.id);
    Bytes out(384, 0xEE);
    EXPECT_EQ(GlobalK5.SM2_DecString(hex.c_str(), out.data(), "654321", path()), ErrPinRefused);
    // One request means the PIN is offered once for the whole text, not once for each of the three
    // slots.
    EXPECT_EQ(SentWith(CmdSM2Dec).size(), 1u);
    EXPECT_EQ(out, Bytes(384, 0xEE));
}

TEST_F(K5Sm2Test, EveryOperationWaitsForTheLockAndKeepsItAcrossPieces) {
    StoreOpenSslPair();
    char a[K5::kSm2KeyTextSize], b[K5::kSm2KeyTextSize], c[K5::kSm2KeyTextSize];
    char id[K5::kSm2UserIdTextSize], signature[K5::kSm2SignatureTextSize];
    std::string hex(2 * 3 * 225 + 1, '\0');
    Bytes plain(300);
    std::int32_t verdict = 0;
    // The calls share their buffers, so their order counts: QV_GenKeyPair fills a, b and c before
    // Set_SM2_KeyPair reads them as texts, and SM2_EncString writes the hex that SM2_DecString
    // reads.
    const NamedCall calls[] = {
        {"QV_GenKeyPair", [&] { return GlobalK5.QV_GenKeyPair(a, b, c, path()); }},
        {"Set_SM2_KeyPair", [&] { return GlobalK5.Set_SM2_KeyPair(a, b, c, kUserId.c_str(), path()); }},
        {"Get_SM2_PubKey", [&] { return GlobalK5.Get_SM2_PubKey(a, b, id, path()); }},
        {"SM2_EncString", [&] { return GlobalK5.SM2_EncString("text", hex.data(), path()); }},
        {"SM2_DecString", [&] { return GlobalK5.SM2_DecString(hex.c_str(), plain.data(), "123456", path()); }},
        {"QvSetPin", [&] { return GlobalK5.QvSetPin("123456", "123456", path()); }},
        {"QvSign", [&] { return GlobalK5.QvSign("m", signature, "123456", path()); }},
        {"QvVerfiy", [&] { return GlobalK5.QvVerfiy("", "m", b, c, signature, &verdict, path()); }},
    };
    for (const auto& call : calls) ExpectWaitsForTheLock(call);
    const std::string text(300, 'w');
    // 300 characters take three pieces, each with a request and an answer, which makes the 6. If
    // the lock were released between pieces, another caller's exchange could fall in the middle.
    ExpectCallsUnbroken(sim_, key_, 5, 6, [&] { return GlobalK5.SM2_EncString(text.c_str(), hex.data(), path()); });
}

TEST_F(K5Sm2Test, PinChangeOverTheKeysDrive) {
    // After the leading 0 and the command come two fields of 16 bytes, the old PIN and the new one
    // filled with ten zeros, and then one more zero byte. The answer has two bytes, the status and
    // the PIN result.
    ExpectOverTheDrive(sim_, key_, {
        {"QvSetPin", [](const char* d) { return GlobalK5.QvSetPin("123456", "654321", d); },
         Concat(Concat({0, CmdSetPin}, kFactoryPin), Concat(Concat(sm2test::BytesOf("654321"), Bytes(10, 0)), {0})), 2},
    });
    // Read from the key's own memory, so the change is proved by what is stored and not just by
    // the answer.
    EXPECT_EQ(Region("sm2_pin"), Concat(sm2test::BytesOf("654321"), Bytes(10, 0)));
}

}  // namespace
}  // namespace k5test
