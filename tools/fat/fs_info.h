// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fat/byte_order.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace corvel::imagetool::fs_info {

// The layout of FAT32's FSInfo sector, which the formatter writes, the FAT keeps up to date and
// check reads. Its counts are hints: 0xFFFFFFFF means unknown.
inline constexpr std::uint32_t kLeadSignature = 0x41615252;
inline constexpr std::size_t kStructSignatureAt = 484;
inline constexpr std::uint32_t kStructSignature = 0x61417272;
inline constexpr std::size_t kFreeCountAt = 488;
inline constexpr std::size_t kNextFreeAt = 492;
inline constexpr std::size_t kTrailSignatureAt = 508;
inline constexpr std::uint32_t kTrailSignature = 0xAA550000;
inline constexpr std::uint32_t kUnknown = 0xFFFFFFFF;

inline bool hasSignatures(std::span<const std::uint8_t> sector) {
    return readLe32(sector, 0) == kLeadSignature &&
           readLe32(sector, kStructSignatureAt) == kStructSignature;
}

} // namespace corvel::imagetool::fs_info
