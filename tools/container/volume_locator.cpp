// SPDX-License-Identifier: GPL-3.0-or-later
#include "container/volume_locator.h"

#include "container/hdf_header.h"
#include "fat/byte_order.h"
#include "fat/fat_boot_sector.h"

#include <array>
#include <optional>

namespace corvel::imagetool {

namespace {

using Sector = std::array<std::uint8_t, kSectorSize>;

constexpr std::size_t kPartitionTableOffset = 0x1BE;
constexpr std::size_t kPartitionEntrySize = 16;
// Only this many leading bytes are read and handed to the HDF checks.
constexpr std::size_t kHdfHeaderReadBytes = 0x16;

bool hasBootSignature(const Sector& sector) {
    return sector[510] == 0x55 && sector[511] == 0xAA;
}

// A failed read counts as no FAT volume, the same as a sector that parseBootSector rejects.
bool holdsFatVolume(const ImageFile& image, std::uint64_t offset) {
    Sector sector{};
    return image.read(offset, sector) && parseBootSector(sector).has_value();
}

// The first primary partition whose first sector is a FAT boot sector. Type bytes are not
// trusted either way: cards are often made with a FAT volume under another type.
std::optional<VolumeLocation> firstFatPartition(const ImageFile& image, const Sector& mbr,
                                                std::uint64_t diskOffset) {
    // Entry bytes: 4 is the type, 8-11 the start LBA and 12-15 the sector count. A zero type,
    // start or length skips the slot. The start is relative to the disk, which inside an HDF
    // begins at diskOffset. The partition number is the slot index plus one.
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t entry = kPartitionTableOffset + i * kPartitionEntrySize;
        const std::uint32_t start = readLe32(mbr, entry + 8);
        const std::uint32_t length = readLe32(mbr, entry + 12);
        const std::uint64_t offset = diskOffset + std::uint64_t{start} * kSectorSize;
        if (mbr[entry + 4] != 0 && start != 0 && length != 0 && holdsFatVolume(image, offset)) {
            return VolumeLocation{offset, std::uint64_t{length} * kSectorSize, true,
                                  static_cast<int>(i) + 1};
        }
    }
    return std::nullopt;
}

} // namespace

Outcome<VolumeLocation> locateVolume(const ImageFile& image) {
    using Result = Outcome<VolumeLocation>;
    const std::string notFat = image.path() + " is not a FAT image";
    Sector sector{};
    std::uint64_t diskOffset = 0;
    bool inHdf = false;
    // The disk starts at offset 0 unless an HDF header is found. In that case the HDF's data
    // offset is used instead, and a bad header fails at once rather than falling back to offset 0.
    if (image.read(0, std::span(sector).first(kHdfHeaderReadBytes)) && hasHdfSignature(sector)) {
        const auto offset =
            hdfDataOffset(std::span(sector).first(kHdfHeaderReadBytes), image.size());
        if (!offset.ok()) {
            return Result::failure(image.path() + ": " + offset.error());
        }
        diskOffset = offset.value();
        inHdf = true;
    }
    if (!image.read(diskOffset, sector)) {
        return Result::failure(notFat);
    }
    // A bare volume's boot sector also ends in 55 AA, so it has to be ruled out first.
    if (parseBootSector(sector)) {
        // A bare volume gets every byte from the disk offset to the end of the file as its room.
        return Result::success(
            VolumeLocation{diskOffset, image.size() - diskOffset, false, 0, inHdf});
    }
    // Only a sector ending in 55 AA is searched as a partition table. Reaching here already means
    // it did not parse as a FAT boot sector.
    auto partition =
        hasBootSignature(sector) ? firstFatPartition(image, sector, diskOffset) : std::nullopt;
    if (!partition) {
        return Result::failure(notFat);
    }
    // firstFatPartition knows nothing of the container, so the HDF flag is added here.
    partition->inHdf = inHdf;
    return Result::success(*partition);
}

} // namespace corvel::imagetool
