// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fat/fat_boot_sector.h"
#include "fat/volume_bytes.h"
#include "outcome.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace corvel::imagetool {

// The file allocation table of one volume, read in pieces as they are needed and written
// back to every FAT copy by flush(). Values are normalised so callers need not know the
// FAT's width: end of chain is kEndOfChain whatever the on-disk marker.
//
// A chain must be complete on the medium before anything links to it, or a stop in between
// leaves a chain running into a free cluster. So a change to a cluster that is in use
// (linking a folder's last cluster to its new one) is held back and written by flush()
// only after every other change, behind a barrier.
class FatTable final {
public:
    static constexpr std::uint32_t kFree = 0;
    static constexpr std::uint32_t kEndOfChain = 0x0FFFFFFF;
    static constexpr std::uint32_t kBad = 0x0FFFFFF7;
    static constexpr std::uint32_t kFirstCluster = 2;

    FatTable(VolumeBytes& volume, const FatGeometry& geometry);

    bool isValidCluster(std::uint32_t cluster) const {
        return cluster >= kFirstCluster && cluster < m_geometry.clusterCount + kFirstCluster;
    }
    Outcome<std::uint32_t> next(std::uint32_t cluster);
    // Fails for a cluster outside the volume or a table that cannot be read.
    Status set(std::uint32_t cluster, std::uint32_t value);

    // The clusters of the chain from `first`, in order. A link out of range, to a free or
    // bad cluster, or a chain longer than `maxClusters` (which is how a loop shows) fails.
    Outcome<std::vector<std::uint32_t>> chain(std::uint32_t first, std::uint64_t maxClusters);
    // The first `count` clusters of the chain from `first`: what a file of that many
    // clusters reads. A chain that ends early or is damaged before then fails.
    Outcome<std::vector<std::uint32_t>> leading(std::uint32_t first, std::uint64_t count);
    // Finds `count` free clusters and links them into one chain, in memory only. With too
    // few free clusters nothing changes and the failure says how much room there is.
    Outcome<std::vector<std::uint32_t>> allocate(std::uint32_t count);
    Status release(const std::vector<std::uint32_t>& clusters);
    Outcome<std::uint64_t> freeClusters();

    // Writes every changed FAT sector to each copy (first copy first), then the held-back
    // links, then FSInfo. Freed clusters wait for a barrier first: they were freed because
    // a directory write that came before no longer uses them.
    Status flush();

private:
    struct Chunk final {
        std::vector<std::uint8_t> bytes;
        std::size_t dirtyBegin = SIZE_MAX;
        std::size_t dirtyEnd = 0;
    };

    Chunk* chunkAt(std::uint64_t byteOffset, std::size_t& within);
    Status store(std::uint32_t cluster, std::uint32_t value);
    Status writeChangedSectors();
    Outcome<std::uint64_t> countFree();
    void readFsInfo();
    Status writeFsInfo();

    VolumeBytes& m_volume;
    FatGeometry m_geometry;
    const FatTypeTraits& m_traits;
    std::uint64_t m_usedBytes = 0; // of one FAT copy: the part that describes clusters
    std::size_t m_chunkBytes = 0;
    std::vector<std::optional<Chunk>> m_chunks;
    bool m_readFailed = false;
    std::optional<std::uint64_t> m_freeCount;
    std::uint32_t m_hint = kFirstCluster;
    bool m_changed = false;
    bool m_freed = false;
    std::map<std::uint32_t, std::uint32_t> m_heldLinks;
};

} // namespace corvel::imagetool
