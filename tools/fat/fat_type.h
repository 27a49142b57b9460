// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace corvel::imagetool {

enum class FatType { Fat12, Fat16, Fat32 };

// Everything in which FAT12, FAT16 and FAT32 differ as far as the table is concerned, in one
// place: the code reads these fields instead of asking which type it has.
struct FatTypeTraits final {
    FatType type;
    const char* name;
    std::uint32_t entryBits;
    // The bits of an entry that hold its value (FAT32 keeps the top four for itself).
    std::uint32_t valueMask;
    std::uint32_t badMark;
    // Values from endFrom up end a chain; endMark is the one written.
    std::uint32_t endFrom;
    std::uint32_t endMark;
    // The cluster counts a volume of this type has (both ends included), as every FAT
    // implementation decides the type from the count.
    std::uint32_t minClusters;
    std::uint32_t maxClusters;
    // Bytes of the table's start that the media byte and end marks fill on a new volume
    // (on FAT32 including the root folder's one-cluster chain).
    std::uint32_t reservedEntryBytes;
};

inline constexpr std::array<FatTypeTraits, 3> kFatTypes = {{
    {FatType::Fat12, "FAT12", 12, 0x0FFF, 0x0FF7, 0x0FF8, 0x0FFF, 1, 4084, 3},
    {FatType::Fat16, "FAT16", 16, 0xFFFF, 0xFFF7, 0xFFF8, 0xFFFF, 4085, 65524, 4},
    {FatType::Fat32, "FAT32", 32, 0x0FFFFFFF, 0x0FFFFFF7, 0x0FFFFFF8, 0x0FFFFFFF, 65525, 0x0FFFFFF4,
     12},
}};

inline constexpr const FatTypeTraits& traitsOf(FatType type) {
    return kFatTypes[static_cast<std::size_t>(type)];
}

// The type a count of clusters makes (what FAT12 and FAT16 volumes are told apart by).
inline constexpr FatType fatTypeForClusterCount(std::uint64_t clusters) {
    for (const auto& traits : kFatTypes) {
        if (clusters <= traits.maxClusters) {
            return traits.type;
        }
    }
    return FatType::Fat32;
}

} // namespace corvel::imagetool
