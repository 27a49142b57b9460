// SPDX-License-Identifier: GPL-3.0-or-later
#include "fat/image_folders.h"

#include "fat/byte_order.h"

#include <algorithm>
#include <functional>
#include <set>

namespace corvel::imagetool {

namespace {

// Folders nested deeper than this make treeClusters report damage instead of recursing further, so
// a long chain of folders, crafted or not, cannot exhaust the stack through collect.
constexpr std::size_t kMaxTreeDepth = 512;

// Builds the "." (second is ' ') or ".." (second is '.') record of a new folder in the standard
// FAT layout: an 11-byte blank-padded name, the directory attribute at 11, the same time at 14
// (created) and 22 (written), the same date at 16, 18 and 24, and the cluster split into its high
// half at 20 and its low half at 26.
void writeDotRecord(std::span<std::uint8_t> record, char second, std::uint32_t cluster,
                    const DosTime& stamp) {
    std::fill(record.begin(), record.end(), 0);
    std::fill_n(record.begin(), 11, ' ');
    record[0] = '.';
    if (second != ' ') {
        record[1] = static_cast<std::uint8_t>(second);
    }
    record[11] = kAttrDirectory;
    for (const std::size_t at : {14, 22}) {
        writeLe16(record, at, stamp.time);
    }
    for (const std::size_t at : {16, 18, 24}) {
        writeLe16(record, at, stamp.date);
    }
    // A ".." naming cluster 0, the root, leaves both halves 0.
    writeLe16(record, 20, static_cast<std::uint16_t>(cluster >> 16));
    writeLe16(record, 26, static_cast<std::uint16_t>(cluster));
}

} // namespace

// Starts at the root (cluster 0) and takes one step per component. Each step looks the name up in
// the current folder, rejects a missing entry or a file, and opens the entry through
// openSubfolder, so a damaged entry fails instead of reopening the root.
Outcome<FatDirectory> openFolder(FatVolume& volume, const ImagePath& path,
                                 std::vector<std::uint32_t>* passed) {
    using Result = Outcome<FatDirectory>;
    auto folder = FatDirectory::load(volume, 0);
    ImagePath walked;
    for (const auto& component : path.components()) {
        // The push comes before the failure check, so a folder that failed to load is never
        // recorded in `passed`.
        if (passed != nullptr && folder.ok()) {
            passed->push_back(folder.value().firstCluster());
        }
        if (!folder.ok()) {
            return folder;
        }
        // `walked` grows before the lookup, so the error names the path up to and including the
        // failing component: looking up "/GAMES/ZX" with no ZX reports "/GAMES/ZX".
        walked = walked.child(component);
        const DirectoryEntry* entry = folder.value().find(component);
        if (entry == nullptr) {
            return Result::failure("no such folder in the image: " + walked.display());
        }
        if (!entry->isDirectory) {
            return Result::failure(walked.display() + " is not a folder");
        }
        folder = openSubfolder(volume, *entry);
    }
    if (passed != nullptr && folder.ok()) {
        passed->push_back(folder.value().firstCluster());
    }
    return folder;
}

Outcome<OpenedFolder> openImageFolder(const std::string& imagePath, const std::string& pathText,
                                      ImageFile::Access access, FolderOfPath which) {
    using Result = Outcome<OpenedFolder>;
    // The path is parsed before the image is opened, so a bad path fails without opening or
    // locking the file.
    const auto path = ImagePath::parse(pathText);
    if (!path.ok()) {
        return Result::failure(path.error());
    }
    auto volume = FatVolume::open(imagePath, access);
    if (!volume.ok()) {
        return Result::failure(volume.error());
    }
    auto folder = openFolder(*volume.value(),
                             which == FolderOfPath::Named ? path.value() : path.value().parent());
    if (!folder.ok()) {
        return Result::failure(folder.error());
    }
    return Result::success(
        OpenedFolder{std::move(volume.value()), std::move(folder.value()), path.value()});
}

Outcome<FatDirectory> openSubfolder(FatVolume& volume, const DirectoryEntry& entry) {
    // The check has to come before load, because load with cluster 0 opens the root, as
    // openFolder's first step shows.
    if (!volume.fat().isValidCluster(entry.firstCluster)) {
        return Outcome<FatDirectory>::failure("damaged folder in the image: \"" + entry.name +
                                              "\" points outside the volume");
    }
    return FatDirectory::load(volume, entry.firstCluster);
}

Outcome<FatDirectory> makeFolder(FatVolume& volume, FatDirectory& parent, const std::string& name) {
    using Result = Outcome<FatDirectory>;
    // Room in the parent is reserved first, so a parent that cannot take the entry fails before
    // any cluster is allocated.
    const Status room = parent.reserve(name);
    if (!room.ok()) {
        return Result::failure(room.error());
    }
    auto cluster = volume.fat().allocate(1);
    if (!cluster.ok()) {
        return Result::failure(cluster.error());
    }
    const std::uint32_t first = cluster.value().front();
    // The cluster starts zeroed: after the two dot records, every record begins with a 0 byte,
    // which FAT reads as the end of the folder.
    std::vector<std::uint8_t> bytes(volume.geometry().bytesPerCluster, 0);
    const DosTime now = dosTime(std::time(nullptr));
    writeDotRecord(std::span(bytes).first(kRecordSize), ' ', first, now);
    // ".." of a folder in the root says 0, also on FAT32 where the root has a cluster.
    writeDotRecord(std::span(bytes).subspan(kRecordSize, kRecordSize), '.', parent.firstCluster(),
                   now);
    // The new cluster and the FAT are written before the parent's entry, so once the entry reaches
    // the image it names a cluster that already holds its dot records and has a chain.
    Status status = volume.writeClusters(cluster.value(), bytes);
    if (status.ok()) {
        status = volume.fat().flush();
    }
    if (!status.ok()) {
        return Result::failure(status.error());
    }
    const auto added = parent.add(name, EntryContent{true, first, 0, std::time(nullptr)});
    if (!added.ok()) {
        return Result::failure(added.error());
    }
    status = parent.flush();
    if (!status.ok()) {
        return Result::failure(status.error());
    }
    // The returned folder is loaded back from what was just written.
    return FatDirectory::load(volume, first);
}

Outcome<std::vector<std::uint32_t>> treeClusters(FatVolume& volume, const DirectoryEntry& folder,
                                                 std::uint32_t parentCluster) {
    using Result = Outcome<std::vector<std::uint32_t>>;
    std::vector<std::uint32_t> clusters;
    std::set<std::uint32_t> seenFolders;
    // collect gathers one folder's own clusters, then recurses into subfolders and appends each
    // file's chain; a file with first cluster 0 owns no clusters. `parent` is the cluster the
    // folder was found in, checked against its "..".
    const std::function<Status(const DirectoryEntry&, std::uint32_t, std::size_t)> collect =
        [&](const DirectoryEntry& entry, std::uint32_t parent, std::size_t depth) -> Status {
        const Status damaged = Status::failure("damaged folder in the image: \"" + entry.name +
                                               "\" is part of a loop or of another folder");
        // insert returns false for a first cluster already visited, which is how a loop or a
        // folder reached twice is caught.
        if (depth > kMaxTreeDepth || !seenFolders.insert(entry.firstCluster).second) {
            return damaged;
        }
        auto directory = openSubfolder(volume, entry);
        if (!directory.ok()) {
            return Status::failure(directory.error());
        }
        // A folder whose ".." does not name the folder it was found in is not part of this
        // tree (a crafted entry could point at the parent or the root): freeing it would
        // destroy folders that stay.
        const auto recorded = directory.value().recordedParent();
        // On FAT32 a folder directly under the root may name the root's own cluster in "..", not
        // 0; with rootCluster 2, parent 0 and recorded 2 the folder is accepted.
        const bool rootNamed = parent == 0 && recorded == volume.geometry().rootCluster;
        if (recorded != parent && !rootNamed) {
            return damaged;
        }
        const auto& own = directory.value().clusters();
        clusters.insert(clusters.end(), own.begin(), own.end());
        for (const DirectoryEntry* child : directory.value().entries()) {
            if (child->isDirectory) {
                const Status inner = collect(*child, entry.firstCluster, depth + 1);
                if (!inner.ok()) {
                    return inner;
                }
            } else if (child->firstCluster != 0) {
                // UINT64_MAX puts no length limit on the chain.
                auto chain = volume.fat().chain(child->firstCluster, UINT64_MAX);
                if (!chain.ok()) {
                    return Status::failure("\"" + child->name + "\": " + chain.error());
                }
                clusters.insert(clusters.end(), chain.value().begin(), chain.value().end());
            }
        }
        return succeeded();
    };
    const Status collected = collect(folder, parentCluster, 0);
    if (!collected.ok()) {
        return Result::failure(collected.error());
    }
    // Sorted and free of duplicates, so a cluster reached twice is listed once.
    std::sort(clusters.begin(), clusters.end());
    clusters.erase(std::unique(clusters.begin(), clusters.end()), clusters.end());
    return Result::success(std::move(clusters));
}

} // namespace corvel::imagetool
