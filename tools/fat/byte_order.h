// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace corvel::imagetool {

// On-disk FAT and MBR structures are little-endian whatever the host is.
inline std::uint16_t readLe16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // Bytes combine least significant first, so 34 12 reads as 0x1234. The caller must keep offset
    // + 1 (offset + 3 for 32 bits) inside the span.
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline std::uint32_t readLe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(readLe16(bytes, offset)) |
           (static_cast<std::uint32_t>(readLe16(bytes, offset + 2)) << 16);
}

inline void writeLe16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Writes least significant byte first, so 0x12345678 is stored as 78 56 34 12.
inline void writeLe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

} // namespace corvel::imagetool
