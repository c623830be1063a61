// The shipped library's device methods through a hand-made JNI environment
// inside k5sim, so that the sanitizers watch the buffers each method gives its
// operation and the texts crossing both ways. What the methods mean is tested
// from Java; here each kind of buffer is filled to its end once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "com_vantoria_jplenox.h"
#include "failing_allocations.h"
#include "fake_jni.h"
#include "k5_result_codes.h"
#include "sim_fixture.h"

namespace k5test {
namespace {

// Widens each char to one UTF-16 unit. That is right for ASCII only: a byte from 0x80 up would
// need decoding.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// jni_ is destroyed with the fixture after each test, so its destructor also checks there that the
// methods gave back what they were lent.
class JniDeviceMethodsTest : public SimTest {
protected:
    jlong LastError() { return Java_com_vantoria_jplenox_get_1LastError(jni_.env(), nullptr); }

    FakeJni jni_;
};

// The index counts from 0, and one device is present, so index 1 finds nothing. The Find methods
// then give an empty String with ErrOpen, where GetChipID below gives null.
TEST_F(JniDeviceMethodsTest, FoundPathsComeBackAsStrings) {
    k5sim::SimClient::DriveOptions drive;
    drive.key = key_.id;
    drive.name = "sdc";  // E:
    sim_.AddDrive(drive);

    EXPECT_EQ(FakeJni::Units(Java_com_vantoria_jplenox_FindPort(jni_.env(), nullptr, 0)), Ascii(key_.path));
    EXPECT_EQ(LastError(), ErrNone);
    EXPECT_EQ(FakeJni::Units(Java_com_vantoria_jplenox_FindU(jni_.env(), nullptr, 0)), u"\\\\.\\E:");
    EXPECT_EQ(LastError(), ErrNone);
    EXPECT_EQ(FakeJni::Units(Java_com_vantoria_jplenox_FindPort(jni_.env(), nullptr, 1)), u"");
    EXPECT_EQ(LastError(), ErrOpen);
}

TEST_F(JniDeviceMethodsTest, ADriveTextOfAnyLengthIsTestedSafely) {
    k5sim::SimClient::DriveOptions options;
    options.key = key_.id;
    options.name = "sdc";
    const auto drive = sim_.AddDrive(options);
    // This changed answer is what makes the drive report itself as read-only to the first call.
    sim_.SetDriveField(drive.id, "mode-sense", 2, {0x80});

    EXPECT_EQ(Java_com_vantoria_jplenox_IsUReadOnly(jni_.env(), nullptr, jni_.String(u"E:")), JNI_TRUE);
    EXPECT_EQ(LastError(), ErrNone);
    // 4096 units in all. As UTF-8 that is 2 + 4094 * 3 = 12284 bytes, far longer than a real drive
    // text, and it must be turned down by its content and not overrun a buffer.
    const std::u16string long_text = u"E:" + std::u16string(4094, u'\u20ac');
    EXPECT_EQ(Java_com_vantoria_jplenox_IsUReadOnly(jni_.env(), nullptr, jni_.String(long_text)), JNI_FALSE);
    EXPECT_EQ(LastError(), ErrUDisk);
    EXPECT_EQ(Java_com_vantoria_jplenox_IsUReadOnly(jni_.env(), nullptr, nullptr), JNI_FALSE);
    EXPECT_EQ(LastError(), ErrArgument);
}

// Each byte becomes two digits, so the 16-byte id gives 32 characters and the 8-byte record 16,
// with a terminator in the buffer after them.
TEST_F(JniDeviceMethodsTest, HexTextsFillTheirBuffers) {
    sim_.WriteRegion(key_.id, "chip_id", 0, Bytes(16, 0xAB));
    sim_.WriteRegion(key_.id, "produce_record", 0, Bytes(8, 0xCD));
    const jstring path = jni_.String(Ascii(key_.path));
    EXPECT_EQ(FakeJni::Units(Java_com_vantoria_jplenox_GetChipID(jni_.env(), nullptr, path)),
              Ascii(UpperHex(Bytes(16, 0xAB))));
    EXPECT_EQ(FakeJni::Units(Java_com_vantoria_jplenox_GetProduceDate(jni_.env(), nullptr, path)),
              Ascii(UpperHex(Bytes(8, 0xCD))));
    EXPECT_EQ(Java_com_vantoria_jplenox_GetChipID(jni_.env(), nullptr, jni_.String(u"/dev/hidraw9")), nullptr);
    EXPECT_EQ(LastError(), ErrOpen);
}

TEST_F(JniDeviceMethodsTest, MemoryTextsAndCipherTextsFillTheirBuffers) {
    // Filled without a zero byte, so the text can't end early and the 495 characters asked for all
    // have to fit.
    sim_.WriteRegion(key_.id, "user_memory", 0, Bytes(496, 'A'));
    const jstring high = jni_.String(u"11111111"), low = jni_.String(u"22222222"), path = jni_.String(u"");
    EXPECT_EQ(FakeJni::Units(Java_com_vantoria_jplenox_NewReadString(jni_.env(), nullptr, 0, 495, high, low, path)),
              std::u16string(495, u'A'));
    // Addresses below and inside the memory, with a length that runs far past its end. The test
    // asks only that an error is stored, not which one, while the sanitizers watch the buffer.
    for (const jint addr : {-200, -32768, 400}) {
        Java_com_vantoria_jplenox_NewReadString(jni_.env(), nullptr, addr, 32767, high, low, path);
        EXPECT_NE(LastError(), ErrNone) << addr;
    }
    // QReadEx leaves its bytes in the process-wide buffer, so the last of the 496 is read back
    // through GetBuf at position 495.
    EXPECT_EQ(Java_com_vantoria_jplenox_QReadEx(jni_.env(), nullptr, 0, 496, high, low, path), ErrNone);
    EXPECT_EQ(Java_com_vantoria_jplenox_GetBuf(jni_.env(), nullptr, 495), 'A');

    const jstring key = jni_.String(u"00112233445566778899AABBCCDDEEFF");
    ASSERT_EQ(Java_com_vantoria_jplenox_SetCal_12(jni_.env(), nullptr, key, path), ErrNone);
    // Each euro sign takes three bytes in UTF-8, so the text is 3000 bytes and 3001 with its NUL.
    // At two digits a byte, the hex text has 6002 characters.
    const std::u16string text(1000, u'\u20ac');
    const jstring hex = Java_com_vantoria_jplenox_EncString(jni_.env(), nullptr, jni_.String(text), path);
    EXPECT_EQ(FakeJni::Units(hex).size(), 2u * 3001);
    EXPECT_EQ(FakeJni::Units(Java_com_vantoria_jplenox_DecString(jni_.env(), nullptr, hex, key)), text);
    // An odd last digit converted alone after the deciphered block.
    const jstring odd = Java_com_vantoria_jplenox_DecString(jni_.env(), nullptr, jni_.String(u"41424344454647484"), key);
    ASSERT_NE(odd, nullptr);
    // Of the 17 digits, 16 make one 8-byte block, and the last '4' alone becomes the byte 0x04.
    EXPECT_EQ(FakeJni::Units(odd).back(), u'\x04');
}

TEST_F(JniDeviceMethodsTest, Sm2TextsAndParametersFillTheirBuffers) {
    const jstring path = jni_.String(u""), pin = jni_.String(u"123456");
    // The SM2 calls below work with the key pair made here, so this has to come first.
    ASSERT_EQ(Java_com_vantoria_jplenox_StarGenKeyPair(jni_.env(), nullptr, path), ErrNone);
    const std::u16string text(300, u'x');
    const jstring hex = Java_com_vantoria_jplenox_SM2_1EncString(jni_.env(), nullptr, jni_.String(text), path);
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(FakeJni::Units(Java_com_vantoria_jplenox_SM2_1DecString(jni_.env(), nullptr, hex, pin, path)), text);
    // These are 1, 95 and 96 bytes of cipher text. The result must be null, with no length
    // computed below zero on the way.
    for (const std::size_t digits : {2u, 190u, 192u}) {  // under one whole cipher piece
        const jstring short_hex = jni_.String(std::u16string(digits, u'A'));
        EXPECT_EQ(Java_com_vantoria_jplenox_SM2_1DecString(jni_.env(), nullptr, short_hex, pin, path), nullptr);
    }

    std::vector<jbyte> block(600);
    // The cast keeps the low eight bits, so the values run from 0 to 255 and start again.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<jbyte>(i);
    ASSERT_EQ(Java_com_vantoria_jplenox_SetApiParam(jni_.env(), nullptr, jni_.Array(block), 600, path), ErrNone);
    // Fewer bytes than were stored may be asked for, and the array has the length asked for. A
    // length of 0 is a success with an empty array, not an error.
    const jbyteArray cut = Java_com_vantoria_jplenox_GetApiParam(jni_.env(), nullptr, 10, path);
    EXPECT_EQ(FakeJni::Bytes(cut), std::vector<jbyte>(block.begin(), block.begin() + 10));
    EXPECT_TRUE(FakeJni::Bytes(Java_com_vantoria_jplenox_GetApiParam(jni_.env(), nullptr, 0, path)).empty());
    EXPECT_EQ(LastError(), ErrNone);
}

TEST_F(JniDeviceMethodsTest, StorageBytesCrossWhole) {
    const jstring path = jni_.String(u""), high = jni_.String(u"77777777"), low = jni_.String(u"88888888");
    std::vector<jbyte> bytes(500);
    // A step of 3 repeats only after 256 bytes, so a piece written or read a few bytes off shows
    // up as a difference.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<jbyte>(i * 3);
    const jbyteArray array = jni_.Array(bytes);
    ASSERT_EQ(Java_com_vantoria_jplenox_WriteEprom(jni_.env(), nullptr, array, 0, 500, high, low, path), ErrNone);
    // Elements given back are normally copied into the array, so a method that changed its input
    // would show here.
    EXPECT_EQ(FakeJni::Bytes(array), bytes) << "the lent elements come back unchanged";
    EXPECT_EQ(FakeJni::Bytes(Java_com_vantoria_jplenox_ReadEprom(jni_.env(), nullptr, 0, 500, high, low, path)), bytes);
    // The array has 500 elements, so a count of 501 is refused before the lent bytes are read past
    // their end.
    EXPECT_EQ(Java_com_vantoria_jplenox_WriteEprom(jni_.env(), nullptr, array, 0, 501, high, low, path), ErrArgument);
}

// The library's own allocations fail, the first, then the second, until each
// method runs through: a failed call still gives the array of the length
// asked for (once it was handed a buffer that was never made) or the empty
// String, gives back all it borrowed and leaves ErrArgument; the call that
// runs through gives the whole result.
TEST_F(JniDeviceMethodsTest, FailedAllocationsLeaveWholeFailureForms) {
    const jstring path = jni_.String(u""), high = jni_.String(u"55555555"), low = jni_.String(u"66666666");
    const jstring text = jni_.String(u"some text");
    const void* library = reinterpret_cast<const void*>(&Java_com_vantoria_jplenox_GetVar);
    struct Case {
        const char* name;
        std::function<std::size_t()> result_size;
        std::size_t failed_size, whole_size;
    } cases[] = {
        {"GetVar", [&] { return FakeJni::Bytes(Java_com_vantoria_jplenox_GetVar(jni_.env(), nullptr, 0, 300, path)).size(); },
         300, 300},
        {"ReadEprom",
         [&] {
             return FakeJni::Bytes(Java_com_vantoria_jplenox_ReadEprom(jni_.env(), nullptr, 0, 500, high, low, path))
                 .size();
         },
         500, 500},
        {"EncString",
         [&] { return FakeJni::Units(Java_com_vantoria_jplenox_EncString(jni_.env(), nullptr, text, path)).size(); }, 0,
         20},  // the hex of the text and its NUL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int failed = 0;
        for (int allowed = 0; allowed < 1000; ++allowed) {
            std::size_t size = 0;
            {
                FailingAllocations failing(allowed, library);
                size = c.result_size();
            }
            EXPECT_EQ(jni_.outstanding(), 0) << "after " << allowed << " allocations";
            if (LastError() == ErrNone) {
                EXPECT_EQ(size, c.whole_size) << "after " << allowed << " allocations";
                break;
            }
            EXPECT_EQ(size, c.failed_size) << "after " << allowed << " allocations";
            EXPECT_EQ(LastError(), ErrArgument) << "after " << allowed << " allocations";
            ++failed;
        }
        EXPECT_GT(failed, 0) << "the method allocates nothing to fail";
    }
}

}  // namespace
}  // namespace k5test
