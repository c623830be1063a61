#include "volumes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>

#include "device_file.h"


namespace k5::platform {
namespace {

constexpr std::string_view kVolumePrefix = "\\\\.\\";
constexpr std::size_t kBootSectorSize = 512;

std::string DeviceName(char letter) {
    if (letter == 'A' || letter == 'B') return "fd" + std::to_string(letter - 'A');
    return std::string("sd") + static_cast<char>('a' + (letter - 'C'));
}

// The upper-case letter of "E:" or "E:\", else 0.
char LetterOf(std::string_view drive) {
    if (drive.size() < 2 || drive.size() > 3 || drive[1] != ':') return 0;
    if (drive.size() == 3 && drive[2] != '\\') return 0;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
    return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

bool Present(char letter) {
    struct stat st {};
    return stat(("/sys/block/" + DeviceName(letter)).c_str(), &st) == 0;
}

std::uint32_t Little(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count; i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

bool PowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// The cluster count as the FAT boot sector gives it: the sectors after the
// reserved ones, the FATs and the root directory, in whole clusters.
std::optional<DiskGeometry> GeometryOf(const std::array<std::uint8_t, kBootSectorSize>& sector) {
    if (sector[510] != 0x55 || sector[511] != 0xAA) return std::nullopt;
    const std::uint32_t bytes_per_sector = Little(&sector[11], 2);
    const std::uint32_t sectors_per_cluster = sector[13];
    const std::uint32_t reserved = Little(&sector[14], 2);
    const std::uint32_t fats = sector[16];
    const std::uint32_t root_entries = Little(&sector[17], 2);
    const std::uint32_t total16 = Little(&sector[19], 2);
    const std::uint32_t fat16_size = Little(&sector[22], 2);
    const std::uint32_t total = total16 != 0 ? total16 : Little(&sector[32], 4);
    const std::uint32_t fat_size = fat16_size != 0 ? fat16_size : Little(&sector[36], 4);
    if (bytes_per_sector < 512 || bytes_per_sector > 4096 || !PowerOfTwo(bytes_per_sector)) return std::nullopt;
    if (!PowerOfTwo(sectors_per_cluster) || reserved == 0 || fats == 0) return std::nullopt;
    const std::uint64_t root_sectors = (std::uint64_t{root_entries} * 32 + bytes_per_sector - 1) / bytes_per_sector;
    const std::uint64_t overhead = reserved + std::uint64_t{fats} * fat_size + root_sectors;
    if (total <= overhead) return std::nullopt;
    return DiskGeometry{sectors_per_cluster, static_cast<unsigned>((total - overhead) / sectors_per_cluster)};
}

}  // namespace

std::vector<std::string> DriveRoots() {
    std::vector<std::string> roots;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (Present(letter)) roots.push_back(std::string{letter, ':', '\\'});
    }
    return roots;
}

std::optional<std::string> DriveDevice(std::string_view drive) {
    const char letter = LetterOf(drive);
    if (letter == 0) return std::nullopt;
    return "/dev/" + DeviceName(letter);
}

std::optional<std::string> VolumeDevice(std::string_view volume_path) {
    if (!volume_path.starts_with(kVolumePrefix)) return std::nullopt;
    const std::string_view drive = volume_path.substr(kVolumePrefix.size());
    if (drive.size() != 2) return std::nullopt;
    return DriveDevice(drive);
}

DriveType DriveTypeOf(std::string_view drive) {
    const char letter = LetterOf(drive);
    if (letter == 0) return DriveType::Unknown;
    if (!Present(letter)) return DriveType::NoRootDirectory;
    std::ifstream removable("/sys/block/" + DeviceName(letter) + "/removable");
    int value = 0;
    return removable >> value && value == 1 ? DriveType::Removable : DriveType::Fixed;
}

std::optional<DiskGeometry> ReadDiskGeometry(std::string_view drive) {
    const std::optional<std::string> device = DriveDevice(drive);
    if (!device) return std::nullopt;
    const DeviceFile volume = DeviceFile::OpenReadOnly(*device);
    if (!volume.valid()) return std::nullopt;
    std::array<std::uint8_t, kBootSectorSize> sector{};
    const ssize_t got = pread(volume.fd(), sector.data(), sector.size(), 0);
    if (got != static_cast<ssize_t>(sector.size())) return std::nullopt;
    return GeometryOf(sector);
}

}  // namespace k5::platform
