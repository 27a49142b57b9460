// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fat/fat_boot_sector.h"
#include "fat/fat_table.h"
#include "fat/image_file.h"
#include "fat/volume_bytes.h"
#include "outcome.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace corvel::imagetool {

// One FAT volume inside an image file, opened once per command: its geometry, its FAT, and
// reads and writes of whole cluster runs. Folders keep a pointer to it, so it lives on the
// heap and never moves.
class FatVolume final {
public:
    static Outcome<std::unique_ptr<FatVolume>> open(const std::string& imagePath,
                                                    ImageFile::Access access);

    const FatGeometry& geometry() const { return m_geometry; }
    FatTable& fat() { return *m_fat; }
    // The volume's bytes; offsets below are from its first byte.
    VolumeBytes& bytes() { return m_bytes; }
    // The whole image file, for what lies outside the volume: its container's records.
    ImageFile& imageFile() { return *m_image; }
    std::uint64_t clusterOffset(std::uint32_t cluster) const {
        return m_geometry.dataOffset +
               std::uint64_t{cluster - FatTable::kFirstCluster} * m_geometry.bytesPerCluster;
    }
    std::uint64_t fixedRootOffset() const { return m_geometry.fixedRootOffset; }
    std::uint64_t clustersFor(std::uint64_t bytes) const {
        return (bytes + m_geometry.bytesPerCluster - 1) / m_geometry.bytesPerCluster;
    }

    // `bytes` starts at the first cluster of `clusters`; its size may end mid-cluster.
    // Physically consecutive clusters go in one call.
    Status readClusters(std::span<const std::uint32_t> clusters, std::span<std::uint8_t> bytes);
    Status writeClusters(std::span<const std::uint32_t> clusters,
                         std::span<const std::uint8_t> bytes);

    // Waits for every write to reach the medium: the end of every command that writes.
    Status finish();

    FatVolume(std::unique_ptr<ImageFile> image, std::uint64_t volumeOffset,
              std::uint64_t volumeBytes, FatGeometry geometry);
    FatVolume(const FatVolume&) = delete;
    FatVolume& operator=(const FatVolume&) = delete;

private:
    std::unique_ptr<ImageFile> m_image;
    VolumeBytes m_bytes;
    FatGeometry m_geometry;
    std::unique_ptr<FatTable> m_fat;
};

} // namespace corvel::imagetool
