// SPDX-License-Identifier: GPL-3.0-or-later
#include "container/mbr_partition.h"

#include "fat/byte_order.h"

#include <algorithm>

namespace corvel::imagetool {

namespace {

// The usual translated geometry of 255 heads and 63 sectors over at most 1024 cylinders, which
// gives 16450560 addressable sectors.
constexpr std::uint64_t kHeads = 255;
constexpr std::uint64_t kSectorsPerTrack = 63;
constexpr std::uint64_t kChsAddressableSectors = 1024 * kHeads * kSectorsPerTrack;

// The 3-byte CHS form of an LBA; past the limit the conventional "maximum" value is stored.
std::array<std::uint8_t, 3> chsFor(std::uint64_t lba) {
    if (lba >= kChsAddressableSectors) {
        return {0xFE, 0xFF, 0xFF};
    }
    // Example: LBA 16065 (255 × 63, one full cylinder) gives cylinder 1, head 0, sector 1. Sector
    // numbers count from 1, and cylinder bits 8-9 go into bits 6-7 of the sector byte.
    const std::uint64_t cylinder = lba / (kHeads * kSectorsPerTrack);
    const std::uint64_t head = (lba / kSectorsPerTrack) % kHeads;
    const std::uint64_t sector = lba % kSectorsPerTrack + 1;
    return {static_cast<std::uint8_t>(head),
            static_cast<std::uint8_t>(sector | ((cylinder >> 2) & 0xC0)),
            static_cast<std::uint8_t>(cylinder & 0xFF)};
}

// The result is inclusive: 2048 sectors from sector 2048 end at 4095. Both the type choice and the
// end CHS need the last sector used, not the one after it.
std::uint64_t lastSector(const PartitionSpan& span) {
    return std::uint64_t{span.firstSector} + span.sectorCount - 1;
}

} // namespace

std::uint8_t partitionTypeFor(FatType type, const PartitionSpan& span) {
    // Example: a partition ending at sector 16450559 still gets 0x06 or 0x0B, and one ending a
    // sector later gets the LBA type.
    const bool chsReachable = lastSector(span) < kChsAddressableSectors;
    if (type == FatType::Fat32) {
        return chsReachable ? 0x0B : 0x0C;
    }
    if (type == FatType::Fat12) {
        return 0x01; // FAT12 volumes are small enough to need no LBA type
    }
    return chsReachable ? 0x06 : 0x0E;
}

std::array<std::uint8_t, kSectorSize> buildMbr(const PartitionSpan& span, std::uint8_t type,
                                               std::uint32_t diskSignature) {
    std::array<std::uint8_t, kSectorSize> mbr{};
    // Offsets follow the MBR layout: the signature at 0x1B8, then the first entry at 0x1BE with
    // status, start CHS, type, end CHS, start LBA and sector count in that order.
    writeLe32(mbr, 0x1B8, diskSignature);
    constexpr std::size_t entry = 0x1BE;
    mbr[entry] = 0x00; // not marked bootable: nothing here boots
    const auto first = chsFor(span.firstSector);
    const auto last = chsFor(lastSector(span));
    std::copy(first.begin(), first.end(), mbr.begin() + entry + 1);
    mbr[entry + 4] = type;
    std::copy(last.begin(), last.end(), mbr.begin() + entry + 5);
    writeLe32(mbr, entry + 8, span.firstSector);
    writeLe32(mbr, entry + 12, span.sectorCount);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    return mbr;
}

} // namespace corvel::imagetool
