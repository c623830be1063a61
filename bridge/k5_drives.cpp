// Key drives: found by their volume's geometry and their SCSI identity, and
// asked for their write protection.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "k5.h"
#include "scsi_pass_through.h"
#include "volumes.h"

namespace {

using k5::platform::DriveType;

// The standard INQUIRY data of a key's drive, compared whole.
constexpr std::array<std::uint8_t, 36> kKeyDriveInquiry = {
    0x00, 0x80, 0x00, 0x01, 0x1F, 0x00, 0x00, 0x00,                          // direct access, removable
    'O',  'r',  'b',  'i',  '.',  0,    0,    0,                             // vendor
    'T',  'a',  'l',  'l',  'e',  'n',  'M',  'i',  'r',  ',', 0, 0, 0, 0, 0, 0,  // product
    '8',  '.',  '0',  '0',                                                   // revision
};
constexpr std::uint8_t kInquiry[6] = {0x12, 0, 0, 0, 36, 0};
// Current values of all pages, block descriptors allowed, 12 bytes.
constexpr std::uint8_t kModeSense6[6] = {0x1A, 0x00, 0x3F, 0, 12, 0};
constexpr std::uint8_t kWriteProtected = 0x80;

constexpr std::array kKeyDriveClusters = {344u, 86u};
constexpr std::string_view kVolumePrefix = "\\\\.\\";
// The volume path is built in 24 bytes, so a drive text has at most 19.
constexpr std::size_t kLongestDriveText = 19;

// The drive's volume opened for reading and writing; invalid when the drive
// text does not fit or the volume cannot be opened.
K5::Handle OpenVolume(const K5& k5, const char* drive) {
    if (drive == nullptr || strnlen(drive, kLongestDriveText + 1) > kLongestDriveText) return {};
    const std::string volume = std::string(kVolumePrefix) + drive;
    return k5.OpenPath(volume.c_str());
}

// The answer of one data-in command, closing the volume right after it.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> Ask(K5::Handle volume, const std::uint8_t (&command)[6]) {
    std::array<std::uint8_t, N> answer{};
    const auto status = k5::platform::ScsiReceive(volume, command, answer);
    volume.Close();
    if (status != 0) return std::nullopt;
    return answer;
}

bool HasKeyDriveGeometry(const char* drive) {
    const auto geometry = k5::platform::ReadDiskGeometry(drive);
    return geometry && geometry->sectors_per_cluster == 1 &&
           std::find(kKeyDriveClusters.begin(), kKeyDriveClusters.end(), geometry->total_clusters) !=
               kKeyDriveClusters.end();
}

bool Scanned(const std::string& drive) {
    const char letter = drive[0];
    if (letter == 'A' || letter == 'a' || letter == 'B' || letter == 'b') return false;
    const DriveType type = k5::platform::DriveTypeOf(drive);
    return type != DriveType::CdRom && type != DriveType::Remote && type != DriveType::Unknown;
}

}  // namespace

int K5::IsKeyDrive(const char* drive) const {
    Handle volume = OpenVolume(*this, drive);
    if (!volume.valid()) return ErrUDisk;
    const auto inquiry = Ask<kKeyDriveInquiry.size()>(std::move(volume), kInquiry);
    return inquiry == kKeyDriveInquiry ? ErrNone : ErrUDisk;
}

int K5::ScanKeyDrives(int index, char* path) const {
    std::memset(path, 0, 8);
    const int wanted = static_cast<std::int16_t>(index);
    int counter = 0;
    const std::vector<std::string> roots = k5::platform::DriveRoots();
    for (auto root = roots.rbegin(); root != roots.rend(); ++root) {
        const std::string drive = root->substr(0, 2);
        if (!Scanned(drive) || !HasKeyDriveGeometry(drive.c_str()) || IsKeyDrive(drive.c_str()) != ErrNone) continue;
        if (counter++ != wanted) continue;
        const std::string volume = std::string(kVolumePrefix) + drive;
        std::memcpy(path, volume.c_str(), volume.size() + 1);
        return ErrNone;
    }
    return ErrOpen;
}

int K5::FindU(int index, char* path) const {
    return Locked([&] { return ScanKeyDrives(index, path); });
}

int K5::ReadWriteProtect(int* flag, const char* drive) const {
    if (flag == nullptr) return ErrUDisk;
    Handle volume = OpenVolume(*this, drive);
    if (!volume.valid()) return ErrUDisk;
    const auto header = Ask<12>(std::move(volume), kModeSense6);
    if (!header) return ErrUDisk;
    *flag = (*header)[2] == kWriteProtected ? 1 : 0;
    return ErrNone;
}

int K5::IsUReadOnly(int* flag, const char* drive) const {
    return Locked([&] { return ReadWriteProtect(flag, drive); });
}
