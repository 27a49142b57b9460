// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fat/fat_boot_sector.h"
#include "outcome.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvel::imagetool {

struct CreateRequest final {
    std::string imagePath;
    std::uint64_t size = 0;
    std::optional<FatType> forcedType;    // otherwise chosen from the size
    bool bare = false;                    // no partition table, the volume fills the file
    bool hdf = false;                     // inside an RS-IDE HDF container (name ends in .hdf)
    std::array<std::uint8_t, 11> label{}; // blank-padded; all blanks: no label
};

// Arguments after "create": IMAGE SIZE [LABEL] [--bare] [--fat12|--fat16|--fat32].
Outcome<CreateRequest> parseCreateArguments(const std::vector<std::string>& args);

// Builds the image next to its final name and renames it into place only once complete,
// so a failure never leaves a half-made image or destroys the file it was to replace.
Status createImage(const CreateRequest& request);

} // namespace corvel::imagetool
