// A freshly formatted FAT volume as a disk image: boot sector, two FATs, a
// root directory of 64 entries and the data clusters, 512-byte sectors.
// FAT12 up to 4084 clusters, FAT16 above.
#pragma once

#include <cstdint>
#include <vector>

namespace k5sim {

// Throws std::invalid_argument for a cluster count of 0 or above 65524,
// sectors per cluster that are not a power of two up to 128, or an image
// above 64 MiB.
std::vector<std::uint8_t> FatVolume(unsigned clusters, unsigned sectors_per_cluster, bool removable);

}  // namespace k5sim
