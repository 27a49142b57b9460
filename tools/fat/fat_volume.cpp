// SPDX-License-Identifier: GPL-3.0-or-later
#include "fat/fat_volume.h"

#include "container/volume_locator.h"

#include <array>

namespace corvel::imagetool {

namespace {

// Calls `run(firstIndex, count)` for each stretch of physically consecutive clusters among
// the first `needed` of `clusters`.
template <typename Run>
Status forEachRun(std::span<const std::uint32_t> clusters, std::size_t needed, Run run) {
    // For clusters 7, 8, 9, 12, 13 with `needed` 5, run gets (0, 3) then (3, 2); clusters past
    // `needed` are ignored, and the first failing run ends the walk.
    std::size_t start = 0;
    while (start < needed) {
        std::size_t end = start + 1;
        while (end < needed && clusters[end] == clusters[end - 1] + 1) {
            ++end;
        }
        const Status status = run(start, end - start);
        if (!status.ok()) {
            return status;
        }
        start = end;
    }
    return succeeded();
}

} // namespace

// m_bytes reads through *m_image and m_fat through m_bytes, so each must be built after the one it
// uses.
FatVolume::FatVolume(std::unique_ptr<ImageFile> image, std::uint64_t volumeOffset,
                     std::uint64_t volumeBytes, FatGeometry geometry)
    : m_image(std::move(image)), m_bytes(*m_image, volumeOffset, volumeBytes), m_geometry(geometry),
      m_fat(std::make_unique<FatTable>(m_bytes, geometry)) {}

Outcome<std::unique_ptr<FatVolume>> FatVolume::open(const std::string& imagePath,
                                                    ImageFile::Access access) {
    using Result = Outcome<std::unique_ptr<FatVolume>>;
    auto image = ImageFile::open(imagePath, access);
    if (!image.ok()) {
        return Result::failure(image.error());
    }
    auto file = std::make_unique<ImageFile>(std::move(image.value()));
    const auto location = locateVolume(*file);
    if (!location.ok()) {
        return Result::failure(location.error());
    }
    std::array<std::uint8_t, kSectorSize> sector{};
    // A failed read and a sector that does not parse both end as "not a FAT image".
    const auto geometry =
        file->read(location.value().offset, sector) ? parseBootSector(sector) : std::nullopt;
    if (!geometry) {
        return Result::failure(imagePath + " is not a FAT image");
    }
    // A volume larger than its partition would put files into the next one; one larger
    // than a bare image file only means the file was cut short, and reads past its end fail.
    const VolumeLocation& where = location.value();
    // A partition of 100 MiB whose boot sector claims 120 MiB fails here; on a bare image file the
    // claim is not checked against the file's size.
    if (where.partitioned && geometry->volumeBytes > where.bytes) {
        return Result::failure(imagePath + " is damaged: its FAT volume claims " +
                               std::to_string(geometry->volumeBytes) +
                               " bytes, more than its partition holds (" +
                               std::to_string(where.bytes) + " bytes)");
    }
    // The volume is given the located size, not the size the boot sector claims.
    return Result::success(
        std::make_unique<FatVolume>(std::move(file), where.offset, where.bytes, *geometry));
}

Status FatVolume::readClusters(std::span<const std::uint32_t> clusters,
                               std::span<std::uint8_t> bytes) {
    const std::size_t clusterBytes = m_geometry.bytesPerCluster;
    // The last run may be partial. With 4096-byte clusters, 10000 bytes and clusters 5, 6, 9, the
    // runs read 8192 bytes from cluster 5, then 1808 bytes from cluster 9.
    const std::size_t needed = static_cast<std::size_t>(clustersFor(bytes.size()));
    if (needed > clusters.size()) {
        return Status::failure("the cluster chain is shorter than the data it should hold");
    }
    return forEachRun(clusters, needed, [&](std::size_t first, std::size_t count) {
        const std::size_t begin = first * clusterBytes;
        const std::size_t length = std::min(count * clusterBytes, bytes.size() - begin);
        if (!m_bytes.read(clusterOffset(clusters[first]), bytes.subspan(begin, length))) {
            return Status::failure("cannot read " + m_image->path() +
                                   " (the image is damaged or cut short)");
        }
        return succeeded();
    });
}

Status FatVolume::writeClusters(std::span<const std::uint32_t> clusters,
                                std::span<const std::uint8_t> bytes) {
    const std::size_t clusterBytes = m_geometry.bytesPerCluster;
    // Writes follow the same run and partial-last-cluster rules as readClusters; a short list here
    // is called an internal error rather than damage.
    const std::size_t needed = static_cast<std::size_t>(clustersFor(bytes.size()));
    if (needed > clusters.size()) {
        return Status::failure("internal error: more data than clusters");
    }
    return forEachRun(clusters, needed, [&](std::size_t first, std::size_t count) {
        const std::size_t begin = first * clusterBytes;
        const std::size_t length = std::min(count * clusterBytes, bytes.size() - begin);
        if (!m_bytes.write(clusterOffset(clusters[first]), bytes.subspan(begin, length))) {
            return Status::failure("cannot write to " + m_image->path());
        }
        return succeeded();
    });
}

Status FatVolume::finish() {
    // Only a barrier on the volume bytes; FAT changes reach the image through FatTable::flush, not
    // here.
    return m_bytes.barrier() ? succeeded()
                             : Status::failure("cannot write to " + m_image->path() +
                                               " (the medium reported a failure)");
}

} // namespace corvel::imagetool
