// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fat/fat_names.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvel::imagetool {

inline constexpr std::size_t kRecordSize = 32;
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrVolumeLabel = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;
inline constexpr std::uint8_t kAttrLongName = 0x0F;
inline constexpr std::uint8_t kDeletedMarker = 0xE5;

struct DirectoryEntry final {
    std::string name; // the long name when one is validly attached, else the 8.3 name
    std::string shortName;
    ShortName rawShortName{};
    bool isDirectory = false;
    // The name cannot be carried to the PC as it is (an unpaired UTF-16 surrogate).
    bool nameDamaged = false;
    std::uint32_t size = 0;
    std::uint32_t firstCluster = 0;
    std::uint8_t attributes = 0;
    std::uint16_t modifiedDate = 0; // FAT's local-time stamp, as stored
    std::uint16_t modifiedTime = 0;
    std::size_t firstRecord = 0; // first long-name record, or the 8.3 record when none
    std::size_t shortRecord = 0;
};

struct DecodedDirectory final {
    std::vector<DirectoryEntry> entries;
    std::vector<ShortName> shortNames; // every 8.3 name in use, "." and ".." included
    std::size_t endRecord = 0;         // index of the end-of-directory record, or the count
};

// The 8.3 name of a record as shown, letter case flags applied.
std::string shortNameText(std::span<const std::uint8_t> record);

// Decodes a folder's raw 32-byte records in on-disk order. "." and "..", deleted entries
// and the volume label are left out of `entries`.
DecodedDirectory decodeDirectory(std::span<const std::uint8_t> records, bool highClusterWordValid);

} // namespace corvel::imagetool
