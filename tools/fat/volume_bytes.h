// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fat/image_file.h"

#include <cstdint>
#include <span>

namespace corvel::imagetool {

// The bytes of one FAT volume inside its image: offsets count from the volume's first byte,
// and nothing before it or past the room its container gives it (the partition, or the
// file) can be read or written, whatever the volume's own fields say.
class VolumeBytes final {
public:
    VolumeBytes(ImageFile& image, std::uint64_t offset, std::uint64_t size)
        : m_image(&image), m_offset(offset), m_size(size) {}

    std::uint64_t size() const { return m_size; }

    bool read(std::uint64_t offset, std::span<std::uint8_t> out) const {
        return inside(offset, out.size()) && m_image->read(m_offset + offset, out);
    }
    bool write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
        return inside(offset, bytes.size()) && m_image->write(m_offset + offset, bytes);
    }
    bool barrier() { return m_image->barrier(); }

private:
    bool inside(std::uint64_t offset, std::uint64_t count) const {
        return offset <= m_size && count <= m_size - offset;
    }

    ImageFile* m_image;
    std::uint64_t m_offset;
    std::uint64_t m_size;
};

} // namespace corvel::imagetool
