// SPDX-License-Identifier: GPL-3.0-or-later
#include "fat/fat_table.h"

#include "fat/byte_order.h"
#include "fat/fs_info.h"

#include <algorithm>
#include <array>

namespace corvel::imagetool {

namespace {

// Large enough that following a chain rarely needs a second read, small enough that a
// command touching a few files reads only a little of a big FAT.
constexpr std::size_t kChunkBytes = 8 * 1024;
// FSInfo's marker for a field with no known value: readFsInfo ignores a free count holding it, and
// writeFsInfo writes it for a count or hint it does not have.
constexpr std::uint32_t kUnknown = fs_info::kUnknown;

// Turns a raw entry into the width-free values callers see: the mask drops bits that are not the
// entry's value, anything from endFrom up becomes kEndOfChain (FAT16 0xFFF8 to 0xFFFF all map to
// 0x0FFFFFFF), badMark becomes kBad, and every other value passes unchanged.
std::uint32_t normalised(const FatTypeTraits& traits, std::uint32_t raw) {
    const std::uint32_t value = raw & traits.valueMask;
    if (value >= traits.endFrom) {
        return FatTable::kEndOfChain;
    }
    return value == traits.badMark ? FatTable::kBad : value;
}

// Inverse of normalised for writing: kEndOfChain becomes the type's endMark (0xFFF on FAT12), kBad
// its badMark, and cluster numbers and kFree are written as they are.
std::uint32_t onDisk(const FatTypeTraits& traits, std::uint32_t value) {
    if (value == FatTable::kEndOfChain) {
        return traits.endMark;
    }
    return value == FatTable::kBad ? traits.badMark : value;
}

} // namespace

FatTable::FatTable(VolumeBytes& volume, const FatGeometry& geometry)
    : m_volume(volume), m_geometry(geometry), m_traits(traitsOf(geometry.type)) {
    // Clusters are numbered from kFirstCluster, so entries 0 and 1 also take table space. A FAT12
    // volume of 4084 clusters has 4086 entries of 12 bits, 6129 bytes, rounded up to 6144 with
    // 512-byte sectors, never beyond fatBytes.
    const std::uint64_t entries = std::uint64_t{geometry.clusterCount} + kFirstCluster;
    const std::uint64_t bytes = (entries * m_traits.entryBits + 7) / 8;
    const std::uint64_t sector = geometry.bytesPerSector;
    m_usedBytes = std::min(geometry.fatBytes, (bytes + sector - 1) / sector * sector);
    // FAT12 entries straddle byte pairs anywhere, so a FAT12 table (6 KiB at most) is one
    // piece; FAT16 and FAT32 entries never cross a chunk.
    m_chunkBytes =
        geometry.type == FatType::Fat12 ? static_cast<std::size_t>(m_usedBytes) : kChunkBytes;
    // Each chunk starts empty and is read only when chunkAt first touches it.
    m_chunks.resize(static_cast<std::size_t>((m_usedBytes + m_chunkBytes - 1) / m_chunkBytes));
    // Done here so a known free count and next-free hint are in place before the first allocate or
    // freeClusters.
    readFsInfo();
}

// Sets `within` to the offset inside the chunk even when it returns null. Null means either an
// offset past the described part of the table or a failed read; only the latter sets m_readFailed,
// which makes every later flush fail.
FatTable::Chunk* FatTable::chunkAt(std::uint64_t byteOffset, std::size_t& within) {
    const auto index = static_cast<std::size_t>(byteOffset / m_chunkBytes);
    within = static_cast<std::size_t>(byteOffset % m_chunkBytes);
    if (index >= m_chunks.size()) {
        return nullptr;
    }
    auto& slot = m_chunks[index];
    if (!slot) {
        // The last chunk may be shorter: with 20480 used bytes and 8 KiB chunks the pieces are
        // 8192, 8192 and 4096 bytes.
        const std::uint64_t start = std::uint64_t{index} * m_chunkBytes;
        Chunk chunk;
        chunk.bytes.resize(
            static_cast<std::size_t>(std::min<std::uint64_t>(m_chunkBytes, m_usedBytes - start)));
        // Only the first FAT copy is ever read; the others are only written, by
        // writeChangedSectors.
        if (!m_volume.read(m_geometry.fatOffset + start, chunk.bytes)) {
            m_readFailed = true;
            return nullptr;
        }
        slot = std::move(chunk);
    }
    return &*slot;
}

Outcome<std::uint32_t> FatTable::next(std::uint32_t cluster) {
    // A held link is newer than the chunk bytes, so it must win, or a chain walk right after set()
    // would follow the old link.
    if (!m_heldLinks.empty()) {
        const auto held = m_heldLinks.find(cluster);
        if (held != m_heldLinks.end()) {
            return Outcome<std::uint32_t>::success(held->second);
        }
    }
    const std::uint64_t bits = m_traits.entryBits;
    std::size_t at = 0;
    // FAT12 entry 5 starts at bit 60, byte 7: the 16 bits read there span bits 56 to 71, and
    // shifting the odd entry right by 4 leaves bits 60 to 71. Even entry 4 starts at byte 6 and
    // keeps its low 12 bits, the mask dropping the next entry's nibble.
    Chunk* chunk = chunkAt(cluster * bits / 8, at);
    // FAT12 reads two bytes, as its entries can straddle a byte pair.
    if (chunk == nullptr || at + (bits == 32 ? 4 : 2) > chunk->bytes.size()) {
        return Outcome<std::uint32_t>::failure("cannot read the FAT of the image");
    }
    std::uint32_t raw = bits == 32 ? readLe32(chunk->bytes, at) : readLe16(chunk->bytes, at);
    if (bits == 12) {
        raw = (cluster & 1) != 0 ? raw >> 4 : raw;
    }
    return Outcome<std::uint32_t>::success(normalised(m_traits, raw));
}

Status FatTable::set(std::uint32_t cluster, std::uint32_t value) {
    if (!isValidCluster(cluster)) {
        return Status::failure("damaged cluster chain (cluster " + std::to_string(cluster) +
                               " is outside the volume)");
    }
    // The current value decides whether the change can be written at once or must be held.
    const auto current = next(cluster);
    if (!current.ok()) {
        return Status::failure(current.error());
    }
    m_changed = true;
    // Both old and new values in use means relinking a cluster some chain already uses, such as a
    // folder's last cluster getting a successor. That link is kept aside until flush has written
    // everything else.
    if (current.value() != kFree && value != kFree) {
        m_heldLinks[cluster] = value;
        return succeeded();
    }
    // Dropping any held link here keeps an older held value from overwriting this one at flush. A
    // write that frees a cluster sets m_freed so flush puts a barrier first.
    m_heldLinks.erase(cluster);
    m_freed = m_freed || value == kFree;
    return store(cluster, value);
}

// Changes only the in-memory chunk and widens its dirty range; nothing reaches the image until
// writeChangedSectors.
Status FatTable::store(std::uint32_t cluster, std::uint32_t value) {
    const std::uint64_t bits = m_traits.entryBits;
    std::size_t at = 0;
    Chunk* chunk = chunkAt(cluster * bits / 8, at);
    if (chunk == nullptr || at + (bits == 32 ? 4 : 2) > chunk->bytes.size()) {
        return Status::failure("cannot read the FAT of the image");
    }
    const std::uint32_t raw = onDisk(m_traits, value);
    std::span<std::uint8_t> bytes(chunk->bytes);
    if (bits == 32) {
        // FAT32 keeps the entry's top four bits as they were and replaces only the value bits.
        const std::uint32_t kept = readLe32(bytes, at) & ~m_traits.valueMask;
        writeLe32(bytes, at, kept | raw);
    } else if (bits == 16) {
        writeLe16(bytes, at, static_cast<std::uint16_t>(raw));
    } else {
        std::uint32_t pair = readLe16(bytes, at);
        // An odd FAT12 entry shares its low nibble with the even entry before it, and an even one
        // its top nibble with the odd entry after it, so those nibbles are kept.
        pair = (cluster & 1) != 0 ? (pair & 0x000F) | (raw << 4) : (pair & 0xF000) | raw;
        writeLe16(bytes, at, static_cast<std::uint16_t>(pair));
    }
    chunk->dirtyBegin = std::min(chunk->dirtyBegin, at);
    // The range ends one byte past the entry's byte width; writeChangedSectors rounds it out to
    // whole sectors and clips it to the chunk.
    chunk->dirtyEnd = std::max(chunk->dirtyEnd, at + static_cast<std::size_t>((bits + 7) / 8) + 1);
    return succeeded();
}

// A count of zero returns an empty list without checking `first`.
Outcome<std::vector<std::uint32_t>> FatTable::leading(std::uint32_t first, std::uint64_t count) {
    using Result = Outcome<std::vector<std::uint32_t>>;
    std::vector<std::uint32_t> clusters;
    std::uint32_t current = first;
    while (clusters.size() < count) {
        if (!isValidCluster(current)) {
            return Result::failure("damaged cluster chain (cluster " + std::to_string(current) +
                                   " is outside the volume)");
        }
        clusters.push_back(current);
        // Stopping before next() means the link out of the last needed cluster is never read, so a
        // chain that goes on past the file's size still succeeds.
        if (clusters.size() == count) {
            break;
        }
        const auto value = next(current);
        if (!value.ok()) {
            return Result::failure(value.error());
        }
        if (value.value() == kEndOfChain || value.value() == kFree || value.value() == kBad) {
            return Result::failure("damaged cluster chain (it is shorter than the file)");
        }
        current = value.value();
    }
    // A chain that comes back to a cluster it already used would hand out the same data
    // twice as the file's content: that is a loop, not a file.
    std::vector<std::uint32_t> sorted = clusters;
    // Sorting a copy keeps the chain's order for the caller. Chain 5, 6, 5 sorts to 5, 5, 6, whose
    // equal neighbours show the loop.
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        return Result::failure("damaged cluster chain (it loops)");
    }
    return Result::success(std::move(clusters));
}

Outcome<std::vector<std::uint32_t>> FatTable::chain(std::uint32_t first,
                                                    std::uint64_t maxClusters) {
    using Result = Outcome<std::vector<std::uint32_t>>;
    std::vector<std::uint32_t> clusters;
    std::uint32_t current = first;
    // A chain cannot hold more distinct clusters than the volume has, so going past clusterCount
    // can only be a loop.
    const std::uint64_t limit = std::min<std::uint64_t>(maxClusters, m_geometry.clusterCount);
    while (true) {
        if (!isValidCluster(current)) {
            return Result::failure("damaged cluster chain (cluster " + std::to_string(current) +
                                   " is outside the volume)");
        }
        // Checked before adding, so a chain of exactly `limit` clusters still succeeds if its last
        // link is an end mark; a `maxClusters` of zero fails at once.
        if (clusters.size() >= limit) {
            return Result::failure("damaged cluster chain (it loops or is too long, at cluster " +
                                   std::to_string(first) + ")");
        }
        clusters.push_back(current);
        const auto value = next(current);
        if (!value.ok()) {
            return Result::failure(value.error());
        }
        if (value.value() == kEndOfChain) {
            return Result::success(std::move(clusters));
        }
        if (value.value() == kFree || value.value() == kBad) {
            return Result::failure("damaged cluster chain (it runs into a free or bad cluster)");
        }
        current = value.value();
    }
}

Outcome<std::vector<std::uint32_t>> FatTable::allocate(std::uint32_t count) {
    using Result = Outcome<std::vector<std::uint32_t>>;
    std::vector<std::uint32_t> found;
    found.reserve(count);
    const std::uint32_t total = m_geometry.clusterCount;
    // First-fit from the hint, wrapping once, so each cluster is looked at no more than once.
    std::uint32_t cluster = isValidCluster(m_hint) ? m_hint : kFirstCluster;
    for (std::uint32_t looked = 0; looked < total && found.size() < count; ++looked) {
        const auto value = next(cluster);
        if (!value.ok()) {
            return Result::failure(value.error());
        }
        if (value.value() == kFree) {
            found.push_back(cluster);
        }
        // With 100 clusters the valid numbers are 2 to 101; after 101 the scan goes back to 2.
        cluster = cluster + 1 < total + kFirstCluster ? cluster + 1 : kFirstCluster;
    }
    if (found.size() < count) {
        const std::uint64_t clusterBytes = m_geometry.bytesPerCluster;
        return Result::failure("not enough free space in the image (" +
                               std::to_string(std::uint64_t{count} * clusterBytes) +
                               " bytes needed, " + std::to_string(found.size() * clusterBytes) +
                               " free)");
    }
    // Linking happens only after enough clusters were found, so a shortfall changes nothing. The
    // clusters were free, so set() stores each link directly instead of holding it.
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Status linked = set(found[i], i + 1 < found.size() ? found[i + 1] : kEndOfChain);
        if (!linked.ok()) {
            return Result::failure(linked.error());
        }
    }
    if (!found.empty()) {
        // May point one past the last cluster; such a hint is invalid, so the next allocate starts
        // at kFirstCluster and writeFsInfo writes kUnknown.
        m_hint = found.back() + 1;
    }
    if (m_freeCount) {
        *m_freeCount -= std::min<std::uint64_t>(*m_freeCount, found.size());
    }
    return Result::success(std::move(found));
}

Status FatTable::release(const std::vector<std::uint32_t>& clusters) {
    // Stops at the first failure, leaving the clusters before it freed in memory and the free
    // count unchanged.
    for (const std::uint32_t cluster : clusters) {
        const Status freed = set(cluster, kFree);
        if (!freed.ok()) {
            return freed;
        }
    }
    if (m_freeCount) {
        *m_freeCount =
            std::min<std::uint64_t>(*m_freeCount + clusters.size(), m_geometry.clusterCount);
    }
    return succeeded();
}

// Reads every entry, and with it every chunk of the table.
Outcome<std::uint64_t> FatTable::countFree() {
    std::uint64_t free = 0;
    for (std::uint32_t cluster = kFirstCluster; isValidCluster(cluster); ++cluster) {
        const auto value = next(cluster);
        if (!value.ok()) {
            return Outcome<std::uint64_t>::failure(value.error());
        }
        free += value.value() == kFree ? 1 : 0;
    }
    return Outcome<std::uint64_t>::success(free);
}

Outcome<std::uint64_t> FatTable::freeClusters() {
    // Counted only when FSInfo gave no usable value; after that allocate and release keep the
    // cached count current.
    if (!m_freeCount) {
        const auto counted = countFree();
        if (!counted.ok()) {
            return counted;
        }
        m_freeCount = counted.value();
    }
    return Outcome<std::uint64_t>::success(*m_freeCount);
}

void FatTable::readFsInfo() {
    // An offset of zero means the volume has no FSInfo sector to use.
    if (m_geometry.fsInfoOffset == 0) {
        return;
    }
    std::array<std::uint8_t, kSectorSize> sector{};
    if (!m_volume.read(m_geometry.fsInfoOffset, sector) || !fs_info::hasSignatures(sector)) {
        // Clearing the offset keeps writeFsInfo from writing into a sector that failed to read or
        // lacks the signatures.
        m_geometry.fsInfoOffset = 0;
        return;
    }
    const std::uint32_t free = readLe32(sector, fs_info::kFreeCountAt);
    // A count above the volume's clusters is ignored, so freeClusters counts instead.
    if (free != kUnknown && free <= m_geometry.clusterCount) {
        m_freeCount = free;
    }
    const std::uint32_t hint = readLe32(sector, fs_info::kNextFreeAt);
    if (isValidCluster(hint)) {
        m_hint = hint;
    }
}

Status FatTable::writeFsInfo() {
    if (m_geometry.fsInfoOffset == 0) {
        return succeeded();
    }
    // Only the two counters change; the rest of the sector stays as the image has it.
    std::array<std::uint8_t, 8> fields{};
    // Writes the free count and the hint as one eight-byte run starting at the free-count field,
    // the hint in its second four bytes.
    writeLe32(fields, 0, m_freeCount ? static_cast<std::uint32_t>(*m_freeCount) : kUnknown);
    writeLe32(fields, 4, isValidCluster(m_hint) ? m_hint : kUnknown);
    if (!m_volume.write(m_geometry.fsInfoOffset + fs_info::kFreeCountAt, fields)) {
        return Status::failure("cannot write to the image");
    }
    return succeeded();
}

Status FatTable::writeChangedSectors() {
    const std::uint64_t sector = m_geometry.bytesPerSector;
    // Copies are written in order, the first copy first.
    for (std::uint32_t copy = 0; copy < m_geometry.fatCount; ++copy) {
        const std::uint64_t copyStart =
            m_geometry.fatOffset + std::uint64_t{copy} * m_geometry.fatBytes;
        for (std::size_t index = 0; index < m_chunks.size(); ++index) {
            const auto& chunk = m_chunks[index];
            if (!chunk || chunk->dirtyBegin >= chunk->dirtyEnd) {
                continue;
            }
            // Dirty bytes 700 to 705 with 512-byte sectors become bytes 512 to 1024 of the chunk:
            // one whole sector.
            const std::size_t begin = chunk->dirtyBegin / sector * sector;
            const std::size_t end = std::min<std::size_t>(
                (chunk->dirtyEnd + sector - 1) / sector * sector, chunk->bytes.size());
            const std::span<const std::uint8_t> bytes(chunk->bytes.data() + begin, end - begin);
            if (!m_volume.write(copyStart + std::uint64_t{index} * m_chunkBytes + begin, bytes)) {
                return Status::failure("cannot write to the image");
            }
        }
    }
    // Dirty ranges are reset only after every copy was written, so a failed write leaves them to
    // be written again by the next flush.
    for (auto& chunk : m_chunks) {
        if (chunk) {
            chunk->dirtyBegin = SIZE_MAX;
            chunk->dirtyEnd = 0;
        }
    }
    return succeeded();
}

Status FatTable::flush() {
    // Any earlier failed read makes every flush fail, changed or not.
    if (m_readFailed) {
        return Status::failure("cannot read the FAT of the image");
    }
    if (!m_changed) {
        return succeeded();
    }
    const Status failedBarrier =
        Status::failure("cannot write to the image (the medium reported a failure)");
    // The barrier lets the directory writes that stopped using freed clusters reach the medium
    // before those clusters are marked free.
    if (m_freed && !m_volume.barrier()) {
        return failedBarrier;
    }
    Status status = writeChangedSectors();
    // New chains are now on the medium; the second barrier keeps the held links, which make chains
    // reachable, behind them.
    if (status.ok() && !m_heldLinks.empty()) {
        if (!m_volume.barrier()) {
            return failedBarrier;
        }
        for (const auto& [cluster, value] : m_heldLinks) {
            status = store(cluster, value);
            if (!status.ok()) {
                return status;
            }
        }
        m_heldLinks.clear();
        status = writeChangedSectors();
    }
    if (!status.ok()) {
        return status;
    }
    // On any failure above these flags stay set, so a later flush tries again. FSInfo comes last,
    // after the table it describes.
    m_changed = false;
    m_freed = false;
    return writeFsInfo();
}

} // namespace corvel::imagetool
