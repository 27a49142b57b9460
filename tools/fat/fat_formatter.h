// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fat/fat_boot_sector.h"
#include "fat/image_file.h"
#include "outcome.h"

#include <array>
#include <cstdint>
#include <optional>

namespace corvel::imagetool {

struct FormatRequest final {
    std::uint64_t volumeOffset = 0;       // bytes into the image file
    std::uint64_t sectors = 0;            // 512-byte sectors the volume fills
    std::uint32_t hiddenSectors = 0;      // sectors before the volume on the disk
    std::optional<FatType> type;          // otherwise chosen from the size
    std::array<std::uint8_t, 11> label{}; // blank-padded, code page 850; all blanks: none
};

// The FAT type a volume of this many sectors gets when none is asked for.
FatType defaultFatType(std::uint64_t sectors);

// Writes an empty FAT file system. Only the boot area, the first sector of each FAT and
// the root folder are written: the rest of a new image file is already zeros (and sparse).
Status formatVolume(ImageFile& image, const FormatRequest& request);

// An 11-byte volume label from user text: letters in upper case, the characters an 8.3 name
// may hold plus blanks. Fails with a line naming the first character that cannot be used.
Outcome<std::array<std::uint8_t, 11>> volumeLabel(std::string_view text);

} // namespace corvel::imagetool
