// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test-side knowledge of FAT images, written independently of the tool: finding the volume
// inside a container, reading the boot sector's geometry, and patching FAT entries and
// directory entries to build damaged or hostile images.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvel::test {

// Byte offset of the FAT volume inside an image: 0 for a bare volume, the start of the first
// partition whose boot sector looks like FAT for an MBR image, the data offset of an HDF
// header (followed by either of the two).
std::uint64_t volumeOffset(const std::filesystem::path& image);

struct FatLayout final {
    std::uint64_t volume = 0; // byte offset of the boot sector in the image file
    std::uint32_t bytesPerSector = 0;
    std::uint32_t sectorsPerCluster = 0;
    std::uint32_t reservedSectors = 0;
    std::uint32_t fatCount = 0;
    std::uint32_t rootEntries = 0;
    std::uint32_t sectorsPerFat = 0;
    std::uint64_t totalSectors = 0;
    std::uint32_t rootCluster = 0; // FAT32 only
    int fatBits = 0;

    std::uint32_t clusterBytes() const { return bytesPerSector * sectorsPerCluster; }
    std::uint64_t fatOffset(std::uint32_t copy) const;
    std::uint64_t rootOffset() const; // fixed root folder of FAT12/16
    std::uint64_t dataOffset() const;
    std::uint64_t clusterOffset(std::uint32_t cluster) const;
    std::uint32_t clusterCount() const;
    std::uint64_t volumeBytes() const { return totalSectors * bytesPerSector; }
};

FatLayout readLayout(const std::filesystem::path& image);

std::uint32_t fatEntry(const std::filesystem::path& image, const FatLayout& layout,
                       std::uint32_t cluster);
// Writes the entry into every copy of the FAT, as a consistent (if hostile) image would.
void setFatEntry(const std::filesystem::path& image, const FatLayout& layout, std::uint32_t cluster,
                 std::uint32_t value);

// A directory entry found by its 11-byte short name ("NAME    EXT") in the folder that starts
// at `folderCluster` (0: the root). Follows the folder's cluster chain, at most `limit` steps.
struct FoundEntry final {
    std::uint64_t offset = 0;
    std::uint32_t firstCluster = 0;
    std::uint32_t size = 0;
};
std::optional<FoundEntry> findShortEntry(const std::filesystem::path& image,
                                         const FatLayout& layout, std::uint32_t folderCluster,
                                         const std::string& shortName);

// Replaces the UTF-16 characters of the long-name entries in front of the short entry at
// `shortEntry`; the name must need exactly as many entries as are there.
void rewriteLongName(const std::filesystem::path& image, std::uint64_t shortEntry,
                     const std::u16string& name);

// Makes a bare FAT volume of `bytes` with mkfs.fat.
bool makeMkfsVolume(const std::filesystem::path& image, int fatBits, std::uint64_t bytes);
// Places an mkfs.fat volume as the second partition of an MBR image whose first partition
// holds no FAT, with a type byte that does not say FAT.
bool makeMkfsPartitioned(const std::filesystem::path& image, int fatBits, std::uint64_t bytes);
// Wraps a bare volume into an HDF v1.0 container (128-byte header, full sectors).
void wrapInHdf(const std::filesystem::path& volume, const std::filesystem::path& hdf,
               bool halvedSectors = false);

std::uint32_t le(const std::vector<std::uint8_t>& bytes, std::size_t at, int width);

} // namespace corvel::test
