// SPDX-License-Identifier: GPL-3.0-or-later
#include "fat/fat_boot_sector.h"

#include "fat/byte_order.h"

#include <algorithm>

namespace corvel::imagetool {

namespace {

// The parameter block fields as stored, widened to 32 bits so the size products below are taken in
// wider arithmetic.
struct RawBpb final {
    std::uint32_t bytesPerSector = 0;
    std::uint32_t sectorsPerCluster = 0;
    std::uint32_t reservedSectors = 0;
    std::uint32_t fatCount = 0;
    std::uint32_t rootEntries = 0;
    std::uint32_t totalSectors = 0;
    std::uint32_t sectorsPerFat = 0;
    std::uint32_t fat16SizeField = 0;
    std::uint32_t rootCluster = 0;
    std::uint32_t fsInfoSector = 0;
};

// Clusters larger than 64 KiB fail looksSane.
constexpr std::uint32_t kMaxClusterBytes = 64 * 1024;

bool isPowerOfTwo(std::uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

RawBpb readBpb(std::span<const std::uint8_t> s) {
    RawBpb bpb;
    bpb.bytesPerSector = readLe16(s, 0x0B);
    bpb.sectorsPerCluster = s[0x0D];
    bpb.reservedSectors = readLe16(s, 0x0E);
    bpb.fatCount = s[0x10];
    bpb.rootEntries = readLe16(s, 0x11);
    // The 16-bit total at 0x13 is zero when the count needs the 32-bit field at 0x20.
    bpb.totalSectors = readLe16(s, 0x13) != 0 ? readLe16(s, 0x13) : readLe32(s, 0x20);
    bpb.fat16SizeField = readLe16(s, 0x16);
    // A zero 16-bit FAT size at 0x16 means the FAT32 field at 0x24 holds it; fat16SizeField keeps
    // the raw value because it later decides the type.
    bpb.sectorsPerFat = bpb.fat16SizeField != 0 ? bpb.fat16SizeField : readLe32(s, 0x24);
    // Root cluster and FSInfo sector are read whatever the type, but they are only used when the
    // volume turns out to be FAT32.
    bpb.rootCluster = readLe32(s, 0x2C);
    bpb.fsInfoSector = readLe16(s, 0x30);
    return bpb;
}

// Byte 0 must be a jump opcode and every field must be in range. An MBR from buildMbr has zero at
// byte 0, so it fails here.
bool looksSane(std::span<const std::uint8_t> s, const RawBpb& bpb) {
    const bool jumpOk = s[0] == 0xEB || s[0] == 0xE9;
    const bool sectorOk =
        bpb.bytesPerSector >= 512 && bpb.bytesPerSector <= 4096 && isPowerOfTwo(bpb.bytesPerSector);
    return jumpOk && sectorOk && isPowerOfTwo(bpb.sectorsPerCluster) &&
           bpb.sectorsPerCluster <= 128 &&
           bpb.bytesPerSector * bpb.sectorsPerCluster <= kMaxClusterBytes &&
           bpb.reservedSectors >= 1 && bpb.fatCount >= 1 && bpb.fatCount <= 4 &&
           bpb.totalSectors != 0 && bpb.sectorsPerFat != 0;
}

} // namespace

std::optional<FatGeometry> parseBootSector(std::span<const std::uint8_t> sector) {
    if (sector.size() < kSectorSize) {
        return std::nullopt;
    }
    const RawBpb bpb = readBpb(sector);
    if (!looksSane(sector, bpb)) {
        return std::nullopt;
    }
    // Root sectors round up: 512 entries of 32 bytes on 512-byte sectors take 32 sectors. With 1
    // reserved sector and 2 FATs of 200 sectors, that is 433 sectors before the data area.
    const std::uint64_t rootSectors =
        (std::uint64_t{bpb.rootEntries} * 32 + bpb.bytesPerSector - 1) / bpb.bytesPerSector;
    const std::uint64_t metaSectors = std::uint64_t{bpb.reservedSectors} +
                                      std::uint64_t{bpb.fatCount} * bpb.sectorsPerFat + rootSectors;
    // A volume whose metadata fills it has no data area. This check also keeps the subtraction
    // below from wrapping.
    if (metaSectors >= bpb.totalSectors) {
        return std::nullopt;
    }
    FatGeometry geometry;
    geometry.clusterCount =
        static_cast<std::uint32_t>((bpb.totalSectors - metaSectors) / bpb.sectorsPerCluster);
    // The FAT32 layout (no 16-bit FAT size, no fixed root) decides, as in Linux and mtools:
    // mkfs.fat makes undersized FAT32 volumes whose cluster count alone would say FAT16.
    geometry.type =
        bpb.fat16SizeField == 0 ? FatType::Fat32 : fatTypeForClusterCount(geometry.clusterCount);
    geometry.bytesPerSector = bpb.bytesPerSector;
    geometry.volumeBytes = std::uint64_t{bpb.totalSectors} * bpb.bytesPerSector;
    geometry.bytesPerCluster = bpb.bytesPerSector * bpb.sectorsPerCluster;
    geometry.fatCount = bpb.fatCount;
    geometry.fatBytes = std::uint64_t{bpb.sectorsPerFat} * bpb.bytesPerSector;
    // A FAT too small for the clusters the size claims would send lookups past its end:
    // only the clusters it can describe exist.
    const FatTypeTraits& traits = traitsOf(geometry.type);
    // Entries one FAT copy can hold. Example: a 512-byte FAT with 16-bit entries holds 4096 / 16 =
    // 256, and after the two reserved entries at most 254 clusters. Fewer than three entries
    // leaves no usable cluster.
    const std::uint64_t describable = geometry.fatBytes * 8 / traits.entryBits;
    if (describable < 3) {
        return std::nullopt;
    }
    // The count becomes the smallest of what the sectors allow, what the FAT describes and the
    // type's maximum.
    geometry.clusterCount = static_cast<std::uint32_t>(
        std::min<std::uint64_t>({geometry.clusterCount, describable - 2, traits.maxClusters}));
    geometry.fatOffset = std::uint64_t{bpb.reservedSectors} * bpb.bytesPerSector;
    geometry.fixedRootOffset =
        geometry.fatOffset + std::uint64_t{bpb.fatCount} * bpb.sectorsPerFat * bpb.bytesPerSector;
    geometry.fixedRootEntries = bpb.rootEntries;
    geometry.dataOffset = metaSectors * bpb.bytesPerSector;
    if (geometry.type == FatType::Fat32) {
        // Clusters are numbered from 2, so the root must lie in [2, clusterCount + 2).
        if (bpb.rootCluster < 2 || bpb.rootCluster >= geometry.clusterCount + 2) {
            return std::nullopt;
        }
        geometry.rootCluster = bpb.rootCluster;
        // FSInfo is kept only inside the reserved area. 0 and 0xFFFF mean none, which leaves
        // fsInfoOffset at 0.
        if (bpb.fsInfoSector != 0 && bpb.fsInfoSector != 0xFFFF &&
            bpb.fsInfoSector < bpb.reservedSectors) {
            geometry.fsInfoOffset = std::uint64_t{bpb.fsInfoSector} * bpb.bytesPerSector;
        }
    } else if (bpb.rootEntries == 0) {
        // FAT12/16 keep the root in the fixed area after the FATs, so zero root entries means
        // there is no root at all.
        return std::nullopt;
    }
    return geometry;
}

} // namespace corvel::imagetool
