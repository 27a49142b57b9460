// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "outcome.h"

#include <cstdint>
#include <span>
#include <vector>

namespace corvel::imagetool {

// RS-IDE hard-disk files (.hdf), as emulators of the Spectrum Next and its relatives use:
// a header with the drive's identity, then the disk's sectors from the header's data offset.
inline constexpr std::size_t kHdfSignatureBytes = 7;

bool hasHdfSignature(std::span<const std::uint8_t> firstBytes);

// The byte at which the disk's sectors start. Fails for a header this tool cannot follow,
// such as one whose sectors keep only every other byte.
Outcome<std::uint64_t> hdfDataOffset(std::span<const std::uint8_t> header, std::uint64_t fileSize);

// A version 1.1 header for a disk of `diskBytes` (a whole number of 512-byte sectors).
std::vector<std::uint8_t> buildHdfHeader(std::uint64_t diskBytes);

} // namespace corvel::imagetool
