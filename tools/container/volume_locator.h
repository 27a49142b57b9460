// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fat/image_file.h"
#include "outcome.h"

#include <cstdint>

namespace corvel::imagetool {

struct VolumeLocation final {
    std::uint64_t offset = 0; // bytes from the start of the image file
    // The room the container gives the volume: its partition's size, or what the file (or
    // an HDF's data area) holds from `offset` on.
    std::uint64_t bytes = 0;
    bool partitioned = false;
    int partitionNumber = 0; // 1 to 4 for an MBR partition
    bool inHdf = false;
};

// Finds the FAT volume in an image: the whole file (bare volume), the first primary
// partition of an MBR that holds a FAT boot sector (whatever its type byte says), and
// either of those inside an RS-IDE HDF container.
Outcome<VolumeLocation> locateVolume(const ImageFile& image);

} // namespace corvel::imagetool
