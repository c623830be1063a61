// The shipped library's discovery methods through a hand-made JNI
// environment inside k5sim, so that the sanitizers watch their path buffers
// and the drive texts crossing into the scan.
#include <gtest/gtest.h>

#include <string>

#include "com_vantoria_jplenox.h"
#include "fake_jni.h"
#include "k5_result_codes.h"
#include "sim_fixture.h"

namespace k5test {
namespace {

// One unit for each char, which holds for the ASCII paths compared here but not for other text.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class JniDiscoveryTest : public SimTest {
protected:
    jlong LastError() { return Java_com_vantoria_jplenox_get_1LastError(jni_.env(), nullptr); }

    // One environment for each test; its destructor checks that no lent characters are left over.
    FakeJni jni_;
};

TEST_F(JniDiscoveryTest, FoundPathsComeBackAsStrings) {
    k5sim::SimClient::DriveOptions drive;
    // Ties the drive to the simulated key, so that FindU, which looks for the key's drive, can
    // report it.
    drive.key = key_.id;
    drive.name = "sdc";  // E:
    sim_.AddDrive(drive);

    EXPECT_EQ(FakeJni::Units(Java_com_vantoria_jplenox_FindPort(jni_.env(), nullptr, 0)), Ascii(key_.path));
    EXPECT_EQ(LastError(), ErrNone);
    EXPECT_EQ(FakeJni::Units(Java_com_vantoria_jplenox_FindU(jni_.env(), nullptr, 0)), u"\\\\.\\E:");
    EXPECT_EQ(LastError(), ErrNone);
    // Only one key is plugged in, so the second index has no match: the path is an empty String
    // and the stored code tells why.
    EXPECT_EQ(FakeJni::Units(Java_com_vantoria_jplenox_FindPort(jni_.env(), nullptr, 1)), u"");
    EXPECT_EQ(LastError(), ErrOpen);
}

// Three outcomes that the stored code keeps apart: a read-only drive, a text that names no drive,
// and no text at all. The last two both return JNI_FALSE.
TEST_F(JniDiscoveryTest, ADriveTextOfAnyLengthIsTestedSafely) {
    k5sim::SimClient::DriveOptions options;
    options.key = key_.id;
    options.name = "sdc";
    const auto drive = sim_.AddDrive(options);
    sim_.SetDriveField(drive.id, "mode-sense", 2, {0x80});

    EXPECT_EQ(Java_com_vantoria_jplenox_IsUReadOnly(jni_.env(), nullptr, jni_.String(u"E:")), JNI_TRUE);
    EXPECT_EQ(LastError(), ErrNone);
    // The text starts like a valid drive name, so only what follows can rule it out; each euro
    // sign triples in size as UTF-8.
    const std::u16string long_text = u"E:" + std::u16string(4094, u'\u20ac');
    EXPECT_EQ(Java_com_vantoria_jplenox_IsUReadOnly(jni_.env(), nullptr, jni_.String(long_text)), JNI_FALSE);
    EXPECT_EQ(LastError(), ErrUDisk);
    EXPECT_EQ(Java_com_vantoria_jplenox_IsUReadOnly(jni_.env(), nullptr, nullptr), JNI_FALSE);
    EXPECT_EQ(LastError(), ErrArgument);
}

}  // namespace
}  // namespace k5test
