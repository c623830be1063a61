// Drive letters on Linux. The bridge names a key's drive by a Windows drive
// text ("E:") and its volume path ("\\.\E:"); here every letter names one
// block device, by a fixed rule on the kernel's device names:
//   A: and B: are the floppy drives fd0 and fd1;
//   C: to Z: are the SCSI disks sda to sdx, in the order of their names.
// A letter is present when /sys/block holds its device. Partitions get no
// letter: a key's drive is one volume from its first sector on.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k5::platform {

// The drive types of the interface the bridge was written against, by value.
enum class DriveType {
    Unknown = 0,
    NoRootDirectory = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

// "C:\", "E:\" ... for every present letter, in letter order.
std::vector<std::string> DriveRoots();

// The block device of a drive text ("E:", "e:" or "E:\"), by the rule above;
// empty for any other text.
std::optional<std::string> DriveDevice(std::string_view drive);
// The block device of a volume path ("\\.\E:"); empty for any other text.
std::optional<std::string> VolumeDevice(std::string_view volume_path);

// Removable or Fixed by the disk's removable attribute; NoRootDirectory for
// a letter without a device, Unknown for a text that names no letter.
DriveType DriveTypeOf(std::string_view drive);

struct DiskGeometry {
    unsigned sectors_per_cluster = 0;
    unsigned total_clusters = 0;
};
// From the FAT boot sector at the start of the drive's device; empty when
// it cannot be read or holds no FAT file system.
std::optional<DiskGeometry> ReadDiskGeometry(std::string_view drive);

}  // namespace k5::platform
