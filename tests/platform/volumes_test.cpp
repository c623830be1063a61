// The rule that maps drive texts and volume paths to block devices.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "volumes.h"

namespace {

using k5::platform::DriveDevice;
using k5::platform::VolumeDevice;

// A and B map to the floppy drives; from C on the disk letter lies two places earlier in the
// alphabet, so E is sdc and Z is sdx. Case does not matter, and one closing backslash is allowed.
TEST(DriveLetters, NameOneBlockDeviceEach) {
    const struct {
        const char* drive;
        std::optional<std::string> device;
    } cases[] = {
        {"A:", "/dev/fd0"},  {"B:", "/dev/fd1"},   {"C:", "/dev/sda"}, {"E:", "/dev/sdc"},
        {"e:", "/dev/sdc"},  {"E:\\", "/dev/sdc"}, {"Z:", "/dev/sdx"}, {"E", std::nullopt},
        {"EE:", std::nullopt}, {"1:", std::nullopt}, {"E:/", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drive);
        EXPECT_EQ(DriveDevice(c.drive), c.device);
    }
}

// Unescaped, the first literal reads \\.\E: and a closing backslash, which DriveDevice accepts, is
// refused here.
TEST(DriveLetters, VolumePathsAreThePrefixAndADriveText) {
    EXPECT_EQ(VolumeDevice("\\\\.\\E:"), "/dev/sdc");
    EXPECT_EQ(VolumeDevice("\\\\.\\a:"), "/dev/fd0");
    for (const char* path : {"E:", "\\\\.\\E:\\", "\\\\.\\E", "//./E:", "\\\\?\\E:"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(VolumeDevice(path), std::nullopt);
    }
}

}  // namespace
