#include "drive/fat_volume.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace k5sim {
namespace {

constexpr unsigned kSectorSize = 512;
constexpr unsigned kReservedSectors = 1;
constexpr unsigned kFats = 2;
constexpr unsigned kRootEntries = 64;
constexpr unsigned kRootSectors = kRootEntries * 32 / kSectorSize;
constexpr unsigned kLargestFat12 = 4084;
constexpr unsigned kLargestFat16 = 65524;
// Images live in k5sim's memory.
constexpr std::size_t kLargestImage = 64u << 20;

void PutLittle(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> FatVolume(unsigned clusters, unsigned sectors_per_cluster, bool removable) {
    const bool power_of_two = sectors_per_cluster != 0 && (sectors_per_cluster & (sectors_per_cluster - 1)) == 0;
    if (clusters == 0 || clusters > kLargestFat16 || !power_of_two || sectors_per_cluster > 128) {
        throw std::invalid_argument("no FAT volume of " + std::to_string(clusters) + " clusters of " +
                                    std::to_string(sectors_per_cluster) + " sectors");
    }
    const bool fat12 = clusters <= kLargestFat12;
    const unsigned fat_bytes = fat12 ? ((clusters + 2) * 3 + 1) / 2 : (clusters + 2) * 2;
    const unsigned fat_sectors = (fat_bytes + kSectorSize - 1) / kSectorSize;
    const unsigned total = kReservedSectors + kFats * fat_sectors + kRootSectors + clusters * sectors_per_cluster;
    if (std::size_t{total} * kSectorSize > kLargestImage) {
        throw std::invalid_argument("a volume of more than " + std::to_string(kLargestImage >> 20) + " MiB");
    }
    std::vector<std::uint8_t> image(std::size_t{total} * kSectorSize, 0);
    const std::uint8_t media = removable ? 0xF0 : 0xF8;

    std::uint8_t* boot = image.data();
    std::memcpy(boot, "\xEB\x3C\x90" "K5SIM   ", 11);
    PutLittle(boot + 11, kSectorSize, 2);
    boot[13] = static_cast<std::uint8_t>(sectors_per_cluster);
    PutLittle(boot + 14, kReservedSectors, 2);
    boot[16] = kFats;
    PutLittle(boot + 17, kRootEntries, 2);
    if (total <= 0xFFFF) {
        PutLittle(boot + 19, total, 2);
    } else {
        PutLittle(boot + 32, total, 4);
    }
    boot[21] = media;
    PutLittle(boot + 22, fat_sectors, 2);
    PutLittle(boot + 24, 32, 2);  // sectors per track
    PutLittle(boot + 26, 2, 2);   // heads
    boot[36] = removable ? 0x00 : 0x80;
    boot[38] = 0x29;
    PutLittle(boot + 39, 0x4B355349, 4);  // volume serial
    std::memcpy(boot + 43, "NO NAME    ", 11);
    std::memcpy(boot + 54, fat12 ? "FAT12   " : "FAT16   ", 8);
    boot[510] = 0x55;
    boot[511] = 0xAA;

    // Each FAT starts with the media byte and the end-of-chain marks of the
    // two reserved entries.
    for (unsigned fat = 0; fat < kFats; ++fat) {
        std::uint8_t* entries = image.data() + std::size_t{kReservedSectors + fat * fat_sectors} * kSectorSize;
        entries[0] = media;
        std::fill_n(entries + 1, fat12 ? 2 : 3, 0xFF);
    }
    return image;
}

}  // namespace k5sim
