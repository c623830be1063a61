// The device SM2 commands through the shipped library: each request's bytes
// as the key receives them, the answer bytes each copies, the order of its
// answer tests, and the key's arithmetic checked with OpenSSL and with the
// bridge's software SM2 module.
#include <functional>

#include "sm2_fixture.h"
#include "vexlan.h"

namespace k5test {
namespace {

using sm2test::Hex;

class Sm2DeviceTest : public Sm2Test {};

// Each field is built with its own second argument, so two fields that change places in a report
// no longer match the expected bytes. The 238 bytes of data are the most that one decipher request
// holds.
struct Inputs {
    Bytes priv = Pattern(32, 1), x = Pattern(32, 2), y = Pattern(32, 3), id = Pattern(80, 4);
    Bytes pin = Pattern(16, 5), new_pin = Pattern(16, 6), digest = Pattern(32, 7), signature = Pattern(64, 8);
    Bytes data = Pattern(238, 9);
};

TEST_F(Sm2DeviceTest, RequestsCarryTheirFieldsWhereTheKeyReadsThem) {
    Inputs in;
    Bytes out(300);
    std::uint32_t verdict = 0;
    struct Case {
        const char* name;
        // The call is wrapped so that it runs inside the loop, after the log was cleared, and not
        // while the table is built.
        std::function<int()> call;
        Bytes head;  // request report from byte 0 on; zeros after it
    };
    // The expected bytes give the layouts. Decipher has the PIN at bytes 2 to 17, the count at 18
    // and the block from 19, so 19 + 238 = 257 fills the report. Encipher has its count at byte 2
    // and its data from byte 3. A null id leaves the id field zero.
    const Case cases[] = {
        {"set pair", [&] { return NT_Set_SM2_KeyPair(in.priv.data(), in.x.data(), in.y.data(), in.id.data(), path()); },
         Concat(FromHex("0232"), Concat(Concat(in.priv, in.x), Concat(in.y, in.id)))},
        {"set pair, no id",
         [&] { return NT_Set_SM2_KeyPair(in.priv.data(), in.x.data(), in.y.data(), nullptr, path()); },
         Concat(FromHex("0232"), Concat(Concat(in.priv, in.x), in.y))},
        {"get public key", [&] { return NT_Get_SM2_PubKey(out.data(), out.data(), out.data(), path()); },
         FromHex("0233")},
        {"generate", [&] { return NT_GenKeyPair(out.data(), out.data(), path()); }, FromHex("0237")},
        {"set PIN", [&] { return NT_Set_Pin(in.pin.data(), in.new_pin.data(), path()); },
         Concat(FromHex("0236"), Concat(in.pin, in.new_pin))},
        {"encipher 5", [&] { return NT_SM2_Enc(in.data.data(), out.data(), 5, path()); },
         Concat(FromHex("023405"), Slice(in.data, 0, 5))},
        {"encipher 0", [&] { return NT_SM2_Enc(in.data.data(), out.data(), 0, path()); }, FromHex("023400")},
        {"decipher 225", [&] { return NT_SM2_Dec(in.data.data(), out.data(), 225, in.pin.data(), path()); },
         Concat(Concat(FromHex("0235"), in.pin), Concat({225}, Slice(in.data, 0, 225)))},
        {"decipher 238, a full report",
         [&] { return NT_SM2_Dec(in.data.data(), out.data(), 238, in.pin.data(), path()); },
         Concat(Concat(FromHex("0235"), in.pin), Concat({238}, in.data))},
        {"sign", [&] { return NT_Sign(in.digest.data(), out.data(), in.pin.data(), path()); },
         Concat(Concat(FromHex("0251"), in.pin), in.digest)},
        {"sign 2", [&] { return NT_Sign_2(in.digest.data(), out.data(), in.pin.data(), path()); },
         Concat(Concat(FromHex("0254"), in.pin), in.digest)},
        {"verify", [&] { return NT_Verfiy(in.digest.data(), in.signature.data(), &verdict, path()); },
         Concat(Concat(FromHex("0252"), in.digest), in.signature)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_.ClearLog(key_.id);
        // The result is ignored on purpose: the inputs are patterns, not a real key pair or PIN,
        // so the key may well refuse them. What matters is the request that was sent.
        c.call();
        // Each command is a single exchange. This has to be an ASSERT, since the next line indexes
        // the list.
        ASSERT_EQ(Sent().size(), 1u);
        EXPECT_EQ(Sent()[0], Report(c.head));
    }
}

TEST_F(Sm2DeviceTest, OutputsGetExactlyTheirAnswerBytes) {
    // Passes every status test; the pattern shows which bytes were taken.
    const Bytes answer = Concat(FromHex("202020"), Pattern(254, 0x31));
    Inputs in;
    struct Case {
        const char* name;
        std::function<int(unsigned char* a, unsigned char* b, unsigned char* c)> call;
        // For each output buffer, the offset in the answer its bytes come from and how many it
        // gets. Buffers a command does not use have size 0.
        std::size_t from_a, size_a, from_b, size_b, from_c, size_c;
    };
    // Enciphering adds 97 bytes, a 65-byte point and a 32-byte digest, so 158 plain bytes give
    // 255, which end exactly at the end of the answer. Deciphering takes the same 97 off: 225
    // gives 128, and 97 gives an empty text. The sizes follow from the length the caller passed,
    // not from the answer.
    const Case cases[] = {
        {"get public key", [&](auto* a, auto* b, auto* c) { return NT_Get_SM2_PubKey(a, b, c, path()); },
         1, 32, 33, 32, 65, 80},
        {"generate", [&](auto* a, auto* b, auto*) { return NT_GenKeyPair(a, b, path()); }, 1, 32, 33, 65, 0, 0},
        {"encipher 158", [&](auto* a, auto*, auto*) { return NT_SM2_Enc(in.data.data(), a, 158, path()); },
         2, 255, 0, 0, 0, 0},
        {"encipher 0", [&](auto* a, auto*, auto*) { return NT_SM2_Enc(in.data.data(), a, 0, path()); },
         2, 97, 0, 0, 0, 0},
        {"decipher 225",
         [&](auto* a, auto*, auto*) { return NT_SM2_Dec(in.data.data(), a, 225, in.pin.data(), path()); },
         3, 128, 0, 0, 0, 0},
        {"decipher 97", [&](auto* a, auto*, auto*) { return NT_SM2_Dec(in.data.data(), a, 97, in.pin.data(), path()); },
         3, 0, 0, 0, 0, 0},
        {"sign", [&](auto* a, auto*, auto*) { return NT_Sign(in.digest.data(), a, in.pin.data(), path()); },
         2, 64, 0, 0, 0, 0},
        {"sign 2", [&](auto* a, auto*, auto*) { return NT_Sign_2(in.digest.data(), a, in.pin.data(), path()); },
         2, 64, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_.ScriptAnswer(key_.id, answer);
        // 300 bytes is more than the largest output of 255, so the byte after the output can
        // always be examined.
        Bytes a(300, kUntouched), b(300, kUntouched), cc(300, kUntouched);
        ASSERT_EQ(c.call(a.data(), b.data(), cc.data()), ErrNone);
        // The tuples hold pointers so that the buffers themselves are examined and not copies. For
        // an unused buffer the size is 0, and the second check then demands that its very first
        // byte is unchanged.
        for (auto [buffer, from, size] : {std::tuple{&a, c.from_a, c.size_a}, std::tuple{&b, c.from_b, c.size_b},
                                          std::tuple{&cc, c.from_c, c.size_c}}) {
            EXPECT_EQ(Slice(*buffer, 0, size), Slice(answer, from, size));
            EXPECT_EQ((*buffer)[size], kUntouched) << "written past " << size << " bytes";
        }
    }
}

TEST_F(Sm2DeviceTest, AnswerTestsRunInEachCommandsOrder) {
    Inputs in;
    // The buffer is shared by the cases and not refilled between them, so it must still be
    // untouched after the last one.
    Bytes out(300, kUntouched);
    struct Case {
        const char* name;
        const char* answer;
        std::function<int()> call;
        int result;
    };
    auto set_pair = [&] { return NT_Set_SM2_KeyPair(in.priv.data(), in.x.data(), in.y.data(), nullptr, path()); };
    auto get_key = [&] { return NT_Get_SM2_PubKey(out.data(), out.data() + 32, out.data() + 64, path()); };
    auto generate = [&] { return NT_GenKeyPair(out.data(), out.data() + 32, path()); };
    auto set_pin = [&] { return NT_Set_Pin(in.pin.data(), in.new_pin.data(), path()); };
    auto encipher = [&] { return NT_SM2_Enc(in.data.data(), out.data(), 3, path()); };
    auto decipher = [&] { return NT_SM2_Dec(in.data.data(), out.data(), 100, in.pin.data(), path()); };
    auto sign = [&] { return NT_Sign(in.digest.data(), out.data(), in.pin.data(), path()); };
    auto sign_2 = [&] { return NT_Sign_2(in.digest.data(), out.data(), in.pin.data(), path()); };
    // Answers that fail two tests at once show which test comes first. Byte 0 is the status, 0x20
    // meaning success. For decipher, byte 1 is the ok flag and byte 2 the PIN flag: "000001" fails
    // on each count and yields ErrPinRefused, "000020" fails ok and status and yields
    // ErrSM2Failed. The bytes "2101" are a status error for set PIN but a PIN refusal for sign 2,
    // so the order cannot be shared between commands.
    const Case cases[] = {
        {"set pair refused", "21", set_pair, ErrSM2Status},
        {"get key refused", "00", get_key, ErrSM2Status},
        {"generate refused", "21", generate, ErrGenKeyPair},
        {"set PIN: status before PIN", "2101", set_pin, ErrSM2Status},
        {"set PIN: wrong PIN", "2001", set_pin, ErrPinRefused},
        {"encipher: status before ok", "2100", encipher, ErrSM2Status},
        {"encipher: not done", "2000", encipher, ErrSM2Failed},
        {"decipher: PIN before all", "000001", decipher, ErrPinRefused},
        {"decipher: ok before status", "000020", decipher, ErrSM2Failed},
        {"decipher: status last", "000120", decipher, ErrSM2Status},
        {"sign: PIN before status", "0001", sign, ErrPinRefused},
        {"sign: status", "0020", sign, ErrSM2Status},
        {"sign 2: PIN before status", "2101", sign_2, ErrPinRefused},
        {"sign 2: status", "2120", sign_2, ErrSM2Status},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 0x77 bytes lie where the outputs would be taken from, so a command that copies
        // before it has finished testing leaves them in the buffer.
        sim_.ScriptAnswer(key_.id, Concat(FromHex(c.answer), Bytes(200, 0x77)));
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(out, Bytes(300, kUntouched)) << "a failed command wrote its outputs";
    }
}

TEST_F(Sm2DeviceTest, VerdictIsWrittenOnceTheExchangeSucceeded) {
    const Bytes digest = Pattern(32), signature = Pattern(64);
    // 99 is a value the key is not made to answer here, so it marks a verdict that was not
    // written.
    std::uint32_t verdict = 99;
    // Byte 0 is a failing status and byte 1 the verdict. The verdict is stored before the status
    // is judged, so 0xFE arrives even though the call fails. It means something only when the call
    // returned ErrNone.
    sim_.ScriptAnswer(key_.id, FromHex("21FE"));
    EXPECT_EQ(NT_Verfiy(digest.data(), signature.data(), &verdict, path()), ErrSM2Status);
    EXPECT_EQ(verdict, 0xFEu);
    sim_.ScriptAnswer(key_.id, FromHex("2001"));
    EXPECT_EQ(NT_Verfiy(digest.data(), signature.data(), &verdict, path()), ErrNone);
    EXPECT_EQ(verdict, 1u);
    // The previous call left a 1, so the marker is set again. Without an answer there is no
    // verdict to store and it has to stay.
    verdict = 99;
    sim_.InjectFault(key_.id, k5sim::SimClient::Fault::GetFails);
    EXPECT_EQ(NT_Verfiy(digest.data(), signature.data(), &verdict, path()), ErrReceive);
    EXPECT_EQ(verdict, 99u);
}

TEST_F(Sm2DeviceTest, NullsAndLengthsNoReportCarriesAreRefusedBeforeSending) {
    Bytes buffer(300, 1);
    // One buffer can serve as every argument because the calls are expected to stop before reading
    // or writing it.
    unsigned char* b = buffer.data();
    std::uint32_t verdict = 0;
    // The lengths lie just outside what a report can carry. Encipher stops at 158, as 2 + 158 + 97
    // = 257 fills the answer. Decipher accepts 97 to 238: a shorter block has no room for its
    // point and digest, and a longer one would run past the request.
    const int results[] = {
        NT_Set_SM2_KeyPair(nullptr, b, b, b, path()),
        NT_Set_SM2_KeyPair(b, b, b, b, nullptr),
        NT_Get_SM2_PubKey(b, b, nullptr, path()),
        NT_GenKeyPair(b, nullptr, path()),
        NT_Set_Pin(b, nullptr, path()),
        NT_SM2_Enc(nullptr, b, 1, path()),
        NT_SM2_Enc(b, b, 159, path()),
        NT_SM2_Enc(b, b, 255, path()),
        NT_SM2_Dec(b, b, 100, nullptr, path()),
        NT_SM2_Dec(b, b, 96, b, path()),
        NT_SM2_Dec(b, b, 0, b, path()),
        NT_SM2_Dec(b, b, 239, b, path()),
        NT_Sign(b, nullptr, b, path()),
        NT_Sign_2(b, b, nullptr, path()),
        NT_Verfiy(b, b, nullptr, path()),
        NT_Verfiy(b, b, &verdict, nullptr),
    };
    for (std::size_t i = 0; i < std::size(results); ++i) EXPECT_EQ(results[i], ErrArgument) << "call " << i;
    EXPECT_TRUE(sim_.Log(key_.id).empty());
}

TEST_F(Sm2DeviceTest, GeneratedPairReadsBackAndItsPublicKeyIsDTimesG) {
    // The id starts as untouched bytes, so the zeros expected below must have been copied from the
    // key. No id has been set for this pair.
    Bytes priv(32), point(65), x(32), y(32), id(80, kUntouched);
    ASSERT_EQ(NT_GenKeyPair(priv.data(), point.data(), path()), ErrNone);
    // 0x04 is the tag of an uncompressed point, with x and then y behind it. The comparison with
    // the separately read x and y therefore starts at byte 1.
    EXPECT_EQ(point[0], 0x04);
    ASSERT_EQ(NT_Get_SM2_PubKey(x.data(), y.data(), id.data(), path()), ErrNone);
    EXPECT_EQ(Concat(x, y), Slice(point, 1, 64));
    EXPECT_EQ(id, Bytes(80, 0));
    EXPECT_TRUE(sm2test::IsKeyPair({Hex(priv), Hex(x), Hex(y)}));
    // Stored: the key signs with it.
    Bytes signature(64);
    const Bytes e = Pattern(32);
    // NT_Sign_2 signs the 32 bytes as they are, without the user id, so OpenSSL has to check the
    // bare digest as well. The factory PIN is valid because nothing has changed it.
    ASSERT_EQ(NT_Sign_2(e.data(), signature.data(), kFactoryPin.data(), path()), ErrNone);
    EXPECT_TRUE(sm2test::OpenSslVerifyDigest(sm2test::KeyFromTexts({"", Hex(x), Hex(y)}).get(), e,
                                             sm2test::DerOfSignatureText(Hex(signature))));
}

TEST_F(Sm2DeviceTest, StoredPairAndIdReadBack) {
    const sm2test::KeyTexts texts = sm2test::TextsOfKey(sm2test::NewOpenSslKey().get());
    // The id field is a fixed 80 bytes: the three letters and 77 zeros. The whole field comes
    // back, padding included.
    const Bytes id = Concat(sm2test::BytesOf("bob"), Bytes(77, 0));
    // The temporary byte vectors live until the call has returned, so their pointers stay valid
    // for its duration.
    ASSERT_EQ(NT_Set_SM2_KeyPair(FromHex(texts.priv).data(), FromHex(texts.x).data(), FromHex(texts.y).data(),
                                 id.data(), path()),
              ErrNone);
    Bytes x(32), y(32), read_id(80);
    ASSERT_EQ(NT_Get_SM2_PubKey(x.data(), y.data(), read_id.data(), path()), ErrNone);
    EXPECT_EQ(Hex(x), texts.x);
    EXPECT_EQ(Hex(y), texts.y);
    EXPECT_EQ(read_id, id);
    // The public key command does not return the private half, so that is read directly from the
    // key's storage.
    EXPECT_EQ(Hex(Region("sm2_private_key")), texts.priv);
}

TEST_F(Sm2DeviceTest, KeyBlocksDecipherWithOpenSslAndTheSoftwareModule) {
    const sm2test::KeyTexts texts = StoreOpenSslPair();
    // 0 and 158 are the limits of one request. SM2 takes its key stream from SM3 in 32-byte
    // blocks, so 32 fills one block and 33 needs a second.
    for (unsigned n : {0u, 1u, 32u, 33u, 128u, 158u}) {
        SCOPED_TRACE(n);
        const Bytes plain = Pattern(n);
        const Bytes source = Pattern(n + 1);  // never empty, so never null
        // A block is the 65-byte point, the n enciphered bytes and the 32-byte digest, so for n =
        // 0 it is still 97 bytes long.
        Bytes block(n + 97);
        ASSERT_EQ(NT_SM2_Enc(source.data(), block.data(), static_cast<unsigned char>(n), path()), ErrNone);
        Bytes software(n + 1, kUntouched);
        EXPECT_EQ(SM2Dec(block.data(), static_cast<int>(block.size()), software.data(), texts.priv.c_str()), ErrNone);
        EXPECT_EQ(Slice(software, 0, n), plain);
        // OpenSSL refuses to make or read an empty ciphertext.
        if (n > 0) {
            EXPECT_EQ(sm2test::OpenSslDecrypt(openssl_key_.get(), sm2test::DerOfBlock(block)), plain);
        }
    }
}

TEST_F(Sm2DeviceTest, KeyDeciphersOpenSslAndSoftwareBlocks) {
    const sm2test::KeyTexts texts = StoreOpenSslPair();
    // 141 is the longest plain text whose block the key can take back: 141 + 97 = 238. The key can
    // encipher up to 158 bytes, but blocks made from more than 141 have to be deciphered
    // elsewhere.
    for (unsigned n : {1u, 100u, 141u}) {
        SCOPED_TRACE(n);
        const Bytes plain = Pattern(n);
        Bytes software(n + 97);
        ASSERT_EQ(SM2Enc(plain.data(), static_cast<int>(n), software.data(), texts.x.c_str(), texts.y.c_str()),
                  ErrNone);
        // The same plain text is enciphered twice, once by OpenSSL and once by the software
        // module, and the key must open both.
        for (const Bytes& block : {sm2test::BlockOfDer(sm2test::OpenSslEncrypt(openssl_key_.get(), plain)), software}) {
            Bytes out(n + 1, kUntouched);
            ASSERT_EQ(NT_SM2_Dec(block.data(), out.data(), static_cast<unsigned char>(block.size()), kFactoryPin.data(),
                                 path()),
                      ErrNone);
            EXPECT_EQ(Slice(out, 0, n), plain);
            EXPECT_EQ(out[n], kUntouched);
        }
    }
    // A changed C3 is the key's refusal, and nothing is written.
    Bytes block = sm2test::BlockOfDer(sm2test::OpenSslEncrypt(openssl_key_.get(), Pattern(10)));
    // C3 is the digest at the end of the block, so flipping a bit in the last byte damages it and
    // nothing else. The length passed below is 10 + 97 = 107.
    block.back() ^= 1;
    Bytes out(10, kUntouched);
    EXPECT_EQ(NT_SM2_Dec(block.data(), out.data(), 107, kFactoryPin.data(), path()), ErrSM2Failed);
    EXPECT_EQ(out, Bytes(10, kUntouched));
}

TEST_F(Sm2DeviceTest, KeySignaturesVerifyWithOpenSslAndTheSoftwareModule) {
    // The id counts up to its first zero byte; an empty one is an empty id.
    for (const std::string id : {"alice@example.org", ""}) {
        SCOPED_TRACE("id '" + id + "'");
        // A new pair is stored on each pass, together with the id, so the texts used for checking
        // must come from this very call.
        const sm2test::KeyTexts texts = StoreOpenSslPair(id);
        const std::string message = "a message the key signs";
        // The key receives the SM3 digest, while SM2Verfiy below is given the message text itself.
        // The two agree only because the digest was made from exactly that message.
        const Bytes digest = sm2test::Sm3(sm2test::BytesOf(message));
        Bytes signature(64);

        ASSERT_EQ(NT_Sign(digest.data(), signature.data(), kFactoryPin.data(), path()), ErrNone);
        const Bytes der = sm2test::DerOfSignatureText(Hex(signature));
        // NT_Sign includes the stored id in what it signs, so the verifier needs the same id. The
        // signature of NT_Sign_2 further down is checked without one.
        EXPECT_TRUE(sm2test::OpenSslVerify(openssl_key_.get(), id, digest, der));
        EXPECT_EQ(SM2Verfiy(id.c_str(), message.c_str(), texts.x.c_str(), texts.y.c_str(), Hex(signature).c_str()),
                  ErrNone);

        ASSERT_EQ(NT_Sign_2(digest.data(), signature.data(), kFactoryPin.data(), path()), ErrNone);
        EXPECT_TRUE(
            sm2test::OpenSslVerifyDigest(openssl_key_.get(), digest, sm2test::DerOfSignatureText(Hex(signature))));
    }
}

TEST_F(Sm2DeviceTest, KeyVerifiesOpenSslSignatures) {
    StoreOpenSslPair();
    // Any 32 bytes will do here, since both sides treat them as the finished digest and no id
    // takes part.
    const Bytes e = Pattern(32, 0x40);
    const Bytes signature =
        FromHex(sm2test::SignatureTextOfDer(sm2test::OpenSslSignDigest(openssl_key_.get(), e)));
    std::uint32_t verdict = 99;
    ASSERT_EQ(NT_Verfiy(e.data(), signature.data(), &verdict, path()), ErrNone);
    EXPECT_EQ(verdict, 1u);
    Bytes changed = signature;
    // Byte 40 lies in the second half of the signature, the s value. A signature that does not
    // match is not an error: the call still returns ErrNone, and only the verdict of 0 tells.
    changed[40] ^= 0x10;
    ASSERT_EQ(NT_Verfiy(e.data(), changed.data(), &verdict, path()), ErrNone);
    EXPECT_EQ(verdict, 0u);
}

TEST_F(Sm2DeviceTest, PinGuardsThePrivateKeyUntilChanged) {
    StoreOpenSslPair();
    const Bytes new_pin = Pattern(16, 0x61);
    const Bytes digest = Pattern(32);
    // 8 plain bytes make a block of 8 + 97 = 105. Enciphering needs only the public key, so the
    // next call takes no PIN.
    Bytes block(105), plain(8), signature(64, kUntouched);
    ASSERT_EQ(NT_SM2_Enc(Pattern(8).data(), block.data(), 8, path()), ErrNone);

    // The two private-key operations and the PIN change itself must each refuse a wrong PIN. If
    // the third one took effect, the change from the factory PIN below would fail.
    EXPECT_EQ(NT_Sign(digest.data(), signature.data(), kWrongPin.data(), path()), ErrPinRefused);
    EXPECT_EQ(NT_SM2_Dec(block.data(), plain.data(), 105, kWrongPin.data(), path()), ErrPinRefused);
    EXPECT_EQ(NT_Set_Pin(kWrongPin.data(), new_pin.data(), path()), ErrPinRefused);
    EXPECT_EQ(signature, Bytes(64, kUntouched));

    ASSERT_EQ(QvSetPin(kFactoryPin.data(), new_pin.data(), path()), ErrNone);
    EXPECT_EQ(Region("sm2_pin"), new_pin);
    // From here on the factory PIN is refused and the new one opens a block made before the
    // change, so changing the PIN leaves the key pair as it was.
    EXPECT_EQ(NT_Sign_2(digest.data(), signature.data(), kFactoryPin.data(), path()), ErrPinRefused);
    EXPECT_EQ(NT_SM2_Dec(block.data(), plain.data(), 105, new_pin.data(), path()), ErrNone);
    EXPECT_EQ(plain, Pattern(8));
}

TEST_F(Sm2DeviceTest, TransferFailuresPassThroughAndWriteNothing) {
    StoreOpenSslPair();
    Bytes x(32, kUntouched), y(32, kUntouched), id(80, kUntouched);
    // The first call fails while sending and the second cannot open its path. Both return before
    // there is an answer, so the three outputs, 32 + 32 + 80 = 144 bytes, keep their content.
    sim_.InjectFault(key_.id, k5sim::SimClient::Fault::SendFails);
    EXPECT_EQ(NT_Get_SM2_PubKey(x.data(), y.data(), id.data(), path()), ErrSend);
    EXPECT_EQ(NT_Get_SM2_PubKey(x.data(), y.data(), id.data(), "/dev/no-such-key"), ErrOpen);
    EXPECT_EQ(Concat(Concat(x, y), id), Bytes(144, kUntouched));
}

}  // namespace
}  // namespace k5test
