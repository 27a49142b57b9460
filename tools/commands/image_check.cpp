// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/image_check.h"

#include "container/volume_locator.h"
#include "fat/byte_order.h"
#include "fat/fat_directory.h"
#include "fat/fat_directory_decoder.h"
#include "fat/fat_volume.h"
#include "fat/fs_info.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace corvel::imagetool {

namespace {

// A badly damaged image could otherwise print a line for every entry it holds.
constexpr std::size_t kMaxFindingsShown = 200;

// A folder waiting to be checked. cluster is its first cluster (0 for the root) and parent is its
// parent's first cluster; checkDotEntries compares both with the "." and ".." records.
struct PendingFolder final {
    std::string path; // "" for the root
    std::uint32_t cluster = 0;
    std::uint32_t parent = 0;
    std::vector<std::uint32_t> clusters; // the folder's chain as walked (none: fixed root)
};

// The clusters a walk claimed, in chain order.
struct WalkedChain final {
    std::vector<std::uint32_t> clusters;
    bool complete = false; // ended with an end-of-chain mark and met no other chain
};

// Checks an open volume in one pass and collects findings as text. m_used is indexed directly by
// cluster number, so it holds clusterCount + kFirstCluster slots.
class VolumeChecker final {
public:
    explicit VolumeChecker(FatVolume& volume)
        : m_volume(volume),
          m_used(std::size_t{volume.geometry().clusterCount} + FatTable::kFirstCluster, false) {}

    // The order matters. The tree walk marks every used cluster before checkLostClusters counts
    // the unused ones, and checkLostClusters counts the free clusters that checkFsInfo then
    // compares. The findings are moved out, so run is called once.
    std::vector<std::string> run() {
        checkTree();
        if (m_fatReadable) {
            checkLostClusters();
        }
        checkFatCopies();
        checkFsInfo();
        return std::move(m_findings);
    }

private:
    void finding(std::string text) { m_findings.push_back(std::move(text)); }

    static std::string shown(const std::string& path) { return path.empty() ? "/" : path; }

    WalkedChain walk(const std::string& path, std::uint32_t first);
    void checkTree();
    void checkFolder(const PendingFolder& folder, std::vector<PendingFolder>& pending);
    std::vector<std::uint8_t> folderRecords(const PendingFolder& folder);
    void checkDotEntries(const PendingFolder& folder, std::span<const std::uint8_t> records);
    void checkFile(const std::string& path, const DirectoryEntry& entry);
    void checkLostClusters();
    void checkFatCopies();
    void checkFsInfo();

    FatVolume& m_volume;
    std::vector<bool> m_used; // by a file or folder met so far
    std::vector<std::string> m_findings;
    bool m_fatReadable = true;
    std::uint64_t m_freeClusters = 0;
};

// Marks the chain's clusters as used; a cluster already used is a loop when this chain holds
// it, a cross-link otherwise.
WalkedChain VolumeChecker::walk(const std::string& path, std::uint32_t first) {
    WalkedChain walked;
    FatTable& fat = m_volume.fat();
    std::uint32_t current = first;
    while (true) {
        // A number outside the volume ends the walk before it can index m_used.
        if (!fat.isValidCluster(current)) {
            finding(shown(path) + ": its cluster chain leads past the end of the volume (to " +
                    std::to_string(current) + ")");
            return walked;
        }
        // A cluster that is already marked is either earlier in this same chain (a loop) or
        // claimed by some earlier file or folder (shared).
        if (m_used[current]) {
            const bool own = std::find(walked.clusters.begin(), walked.clusters.end(), current) !=
                             walked.clusters.end();
            finding(shown(path) +
                    (own ? ": its cluster chain loops back to cluster " : ": shares cluster ") +
                    std::to_string(current) + (own ? "" : " with another file or folder"));
            return walked;
        }
        // The cluster is marked before its FAT entry is followed, so a chain pointing back at
        // itself is caught on the next step.
        m_used[current] = true;
        walked.clusters.push_back(current);
        const auto value = fat.next(current);
        if (!value.ok()) {
            // Clearing this flag skips the lost-cluster count and the FSInfo comparison, both of
            // which need the whole FAT.
            m_fatReadable = false;
            finding("the FAT cannot be read (the image is cut short)");
            return walked;
        }
        if (value.value() == FatTable::kEndOfChain) {
            walked.complete = true;
            return walked;
        }
        // A free or bad mark in the middle of a chain leaves the walk incomplete, so checkFile
        // makes no size comparison for it.
        if (value.value() == FatTable::kFree || value.value() == FatTable::kBad) {
            finding(shown(path) + ": its cluster chain runs into a " +
                    (value.value() == FatTable::kFree ? "free" : "bad") + " cluster after " +
                    std::to_string(current));
            return walked;
        }
        current = value.value();
    }
}

void VolumeChecker::checkTree() {
    std::vector<PendingFolder> pending;
    PendingFolder root;
    const FatGeometry& geometry = m_volume.geometry();
    // On FAT32 the root folder is a cluster chain and is walked like any other folder. On FAT12
    // and FAT16 the root is a fixed area, so root.clusters stays empty.
    if (geometry.type == FatType::Fat32) {
        WalkedChain chain = walk("", geometry.rootCluster);
        root.clusters = std::move(chain.clusters);
    }
    pending.push_back(std::move(root));
    // Depth first with a stack of its own, so a deep tree cannot exhaust the call stack;
    // a folder met again is a shared cluster and is not entered twice.
    while (!pending.empty()) {
        // The folder is moved out before pop_back destroys the stack's last element.
        const PendingFolder folder = std::move(pending.back());
        pending.pop_back();
        checkFolder(folder, pending);
    }
}

std::vector<std::uint8_t> VolumeChecker::folderRecords(const PendingFolder& folder) {
    const FatGeometry& geometry = m_volume.geometry();
    std::vector<std::uint8_t> records;
    // The fixed root is read as fixedRootEntries records of kRecordSize bytes each, starting at
    // fixedRootOffset.
    if (folder.path.empty() && geometry.type != FatType::Fat32) {
        records.resize(std::size_t{geometry.fixedRootEntries} * kRecordSize);
        if (!m_volume.bytes().read(m_volume.fixedRootOffset(), records)) {
            finding("/: the root folder cannot be read (the image is cut short)");
            records.clear();
        }
        return records;
    }
    std::vector<std::uint32_t> clusters = folder.clusters;
    // limit is the number of clusters needed to hold kMaxEntries records. A longer chain is cut to
    // that length, so only that many clusters are read.
    const std::uint64_t limit = m_volume.clustersFor(FatDirectory::kMaxEntries * kRecordSize);
    if (clusters.size() > limit) {
        finding(shown(folder.path) + ": the folder is longer than 65536 entries");
        clusters.resize(static_cast<std::size_t>(limit));
    }
    records.resize(clusters.size() * geometry.bytesPerCluster);
    // A failed read leaves the records empty, and checkFolder then skips the dot-entry check.
    if (!m_volume.readClusters(clusters, records).ok()) {
        finding(shown(folder.path) + ": the folder cannot be read (the image is cut short)");
        records.clear();
    }
    return records;
}

void VolumeChecker::checkDotEntries(const PendingFolder& folder,
                                    std::span<const std::uint8_t> records) {
    const bool fat32 = m_volume.geometry().type == FatType::Fat32;
    const auto pointsAt = [&](std::size_t index,
                              std::string_view name) -> std::optional<std::uint32_t> {
        // Record 0 must be "." and record 1 must be "..". A record that is not fully present
        // counts as missing.
        if (records.size() < (index + 1) * kRecordSize) {
            return std::nullopt;
        }
        const auto record = records.subspan(index * kRecordSize, kRecordSize);
        // The first 11 bytes hold the padded name, and byte 11 holds the attributes, which must
        // mark a directory.
        if (!std::equal(name.begin(), name.end(), record.begin()) ||
            (record[11] & kAttrDirectory) == 0) {
            return std::nullopt;
        }
        // On FAT32, the high half of the cluster number is at offset 20 and the low half at offset
        // 26: a high half of 1 and a low half of 2 give 65538.
        const std::uint32_t high = fat32 ? readLe16(record, 20) : 0;
        return (high << 16) | readLe16(record, 26);
    };
    const auto dot = pointsAt(0, ".          ");
    const auto dotDot = pointsAt(1, "..         ");
    // An empty optional never equals a cluster number, so a missing "." record is reported.
    if (dot != folder.cluster) {
        finding(folder.path + ": its \".\" entry is missing or does not point at the folder");
    }
    // For a child of the root, parent is 0, and ".." may hold either 0 or the root's cluster
    // number.
    const bool rootNamed = folder.parent == 0 && dotDot == m_volume.geometry().rootCluster;
    if (dotDot != folder.parent && !rootNamed) {
        finding(folder.path + ": its \"..\" entry is missing or does not point at its parent");
    }
}

void VolumeChecker::checkFolder(const PendingFolder& folder, std::vector<PendingFolder>& pending) {
    const std::vector<std::uint8_t> records = folderRecords(folder);
    // The root folder has no dot entries, and a folder that could not be read has no records to
    // check.
    if (!folder.path.empty() && !records.empty()) {
        checkDotEntries(folder, records);
    }
    const bool fat32 = m_volume.geometry().type == FatType::Fat32;
    const DecodedDirectory decoded = decodeDirectory(records, fat32);
    std::set<ShortName> seen;
    for (const DirectoryEntry& entry : decoded.entries) {
        const std::string path = folder.path + "/" + entry.name;
        // Duplicates are found by the raw 8.3 name, and each one is reported under the containing
        // folder.
        if (!seen.insert(entry.rawShortName).second) {
            finding(shown(folder.path) + ": two entries have the 8.3 name " + entry.shortName);
        }
        if (!entry.isDirectory) {
            checkFile(path, entry);
            continue;
        }
        if (entry.firstCluster == 0) {
            finding(path + ": the folder has no cluster");
            continue;
        }
        WalkedChain chain = walk(path, entry.firstCluster);
        // The folder is only entered if the walk claimed its first cluster itself. A folder whose
        // first cluster is already used, or out of range, yields no clusters, and this is how a
        // folder met again is kept from being checked twice.
        if (!chain.clusters.empty() && chain.clusters.front() == entry.firstCluster) {
            pending.push_back(
                {path, entry.firstCluster, folder.cluster, std::move(chain.clusters)});
        }
    }
}

void VolumeChecker::checkFile(const std::string& path, const DirectoryEntry& entry) {
    // A file of size 0 needs no clusters, so a first cluster of 0 is only damage when the size
    // needs some.
    const std::uint64_t needed = m_volume.clustersFor(entry.size);
    if (entry.firstCluster == 0) {
        if (needed != 0) {
            finding(path + ": no clusters hold its " + std::to_string(entry.size) + " bytes");
        }
        return;
    }
    const WalkedChain chain = walk(path, entry.firstCluster);
    // Only complete chains are compared with the size, because a broken chain has already been
    // reported.
    if (chain.complete && chain.clusters.size() != needed) {
        finding(path + ": its size of " + std::to_string(entry.size) + " bytes needs " +
                std::to_string(needed) + " clusters, its chain has " +
                std::to_string(chain.clusters.size()));
    }
}

void VolumeChecker::checkLostClusters() {
    std::uint64_t lost = 0;
    FatTable& fat = m_volume.fat();
    // The scan runs from the first cluster until isValidCluster fails, which visits every cluster
    // number on the volume.
    for (std::uint32_t cluster = FatTable::kFirstCluster; fat.isValidCluster(cluster); ++cluster) {
        const auto value = fat.next(cluster);
        if (!value.ok()) {
            finding("the FAT cannot be read (the image is cut short)");
            m_fatReadable = false;
            return;
        }
        // The free count feeds the comparison in checkFsInfo.
        m_freeClusters += value.value() == FatTable::kFree ? 1 : 0;
        const bool allocated = value.value() != FatTable::kFree && value.value() != FatTable::kBad;
        // Any entry that is neither free nor bad counts as allocated, end-of-chain marks included.
        // It is lost if no walk marked it.
        lost += allocated && !m_used[cluster] ? 1 : 0;
    }
    if (lost != 0) {
        finding(std::to_string(lost) +
                " lost clusters: allocated, but no file or folder uses them");
    }
}

// Compared byte for byte over the part of each copy that describes clusters.
void VolumeChecker::checkFatCopies() {
    const FatGeometry& geometry = m_volume.geometry();
    const std::uint64_t bits = geometry.type == FatType::Fat12   ? 12
                               : geometry.type == FatType::Fat16 ? 16
                                                                 : 32;
    const std::uint64_t used = std::min<std::uint64_t>(
        geometry.fatBytes,
        ((std::uint64_t{geometry.clusterCount} + FatTable::kFirstCluster) * bits + 7) / 8);
    const std::uint64_t firstCopy = geometry.fatOffset;
    // The copies are compared in 64 KiB chunks, so a large FAT never has to sit in memory whole.
    std::vector<std::uint8_t> first(64 * 1024);
    std::vector<std::uint8_t> other(first.size());
    // Copy numbers start at 0 internally but are printed from 1, so copy 1 here appears as "FAT
    // copy 2".
    for (std::uint32_t copy = 1; copy < geometry.fatCount; ++copy) {
        std::uint64_t differing = 0;
        for (std::uint64_t at = 0; at < used; at += first.size()) {
            const auto length =
                static_cast<std::size_t>(std::min<std::uint64_t>(first.size(), used - at));
            const std::span<std::uint8_t> a(first.data(), length);
            const std::span<std::uint8_t> b(other.data(), length);
            // Copy n starts at fatOffset + n × fatBytes.
            if (!m_volume.bytes().read(firstCopy + at, a) ||
                !m_volume.bytes().read(firstCopy + copy * geometry.fatBytes + at, b)) {
                finding("FAT copy " + std::to_string(copy + 1) + " cannot be read");
                // The count is cleared so that an unreadable copy is reported once, as unreadable,
                // and not also as differing.
                differing = 0;
                break;
            }
            for (std::size_t i = 0; i < length; ++i) {
                differing += a[i] != b[i] ? 1 : 0;
            }
        }
        if (differing != 0) {
            finding("FAT copy " + std::to_string(copy + 1) + " differs from the first in " +
                    std::to_string(differing) + " bytes");
        }
    }
}

void VolumeChecker::checkFsInfo() {
    const FatGeometry& geometry = m_volume.geometry();
    // Only FAT32 volumes that name an FSInfo sector are checked.
    if (geometry.type != FatType::Fat32 || geometry.fsInfoOffset == 0) {
        return;
    }
    std::array<std::uint8_t, kSectorSize> sector{};
    if (!m_volume.bytes().read(geometry.fsInfoOffset, sector) || !fs_info::hasSignatures(sector)) {
        finding("the FSInfo sector is damaged");
        return;
    }
    const std::uint32_t stored = readLe32(sector, fs_info::kFreeCountAt);
    // The comparison needs a complete free count, which only exists if the FAT was read to its
    // end, and a stored value other than the "unknown" marker.
    if (m_fatReadable && stored != fs_info::kUnknown && stored != m_freeClusters) {
        finding("FSInfo gives " + std::to_string(stored) + " free clusters, the FAT has " +
                std::to_string(m_freeClusters));
    }
}

// A damaged name could hold a line break and split one finding in two.
std::string printable(std::string text) {
    for (char& c : text) {
        // Control characters and DEL become '?'. Bytes of 0x80 and above are kept, so UTF-8 names
        // still print.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

} // namespace

int checkImage(const std::string& imagePath) {
    auto opened = FatVolume::open(imagePath, ImageFile::Access::ReadOnly);
    if (!opened.ok()) {
        std::fprintf(stderr, "Error: %s\n", printable(opened.error()).c_str());
        return 1;
    }
    VolumeChecker checker(*opened.value());
    const std::vector<std::string> findings = checker.run();
    // At most kMaxFindingsShown lines are printed: 250 findings give 200 lines, then "... and 50
    // more findings".
    for (std::size_t i = 0; i < findings.size() && i < kMaxFindingsShown; ++i) {
        std::printf("%s\n", printable(findings[i]).c_str());
    }
    if (findings.size() > kMaxFindingsShown) {
        std::printf("... and %zu more findings\n", findings.size() - kMaxFindingsShown);
    }
    if (findings.empty()) {
        std::printf("no damage found\n");
    }
    // The exit status is 1 when the image could not be opened or when anything was found.
    return findings.empty() ? 0 : 1;
}

} // namespace corvel::imagetool
