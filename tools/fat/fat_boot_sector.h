// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fat/fat_type.h"

#include <cstdint>
#include <optional>
#include <span>

namespace corvel::imagetool {

// Where things live inside one FAT volume, in bytes from the volume's first byte.
struct FatGeometry final {
    FatType type = FatType::Fat16;
    std::uint32_t bytesPerSector = 0;
    std::uint32_t bytesPerCluster = 0;
    std::uint32_t fatCount = 0;
    std::uint64_t fatBytes = 0; // size of one FAT copy
    std::uint64_t fatOffset = 0;
    std::uint64_t fixedRootOffset = 0;
    std::uint32_t fixedRootEntries = 0;
    std::uint64_t dataOffset = 0;
    std::uint32_t clusterCount = 0;
    std::uint32_t rootCluster = 0;
    std::uint64_t fsInfoOffset = 0; // 0: the volume has none (FAT12/16, or none recorded)
    std::uint64_t volumeBytes = 0;  // what the boot sector says the volume spans
};

inline constexpr std::size_t kSectorSize = 512;

// Returns nothing unless the sector is a plausible FAT boot sector. This doubles as the
// test for "bare volume or partition table", so it must reject an MBR.
std::optional<FatGeometry> parseBootSector(std::span<const std::uint8_t> sector);

} // namespace corvel::imagetool
