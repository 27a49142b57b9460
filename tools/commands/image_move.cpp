// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/image_move.h"

#include "fat/image_folders.h"

#include <algorithm>

namespace corvel::imagetool {

namespace {

// The source entry and the folder holding it, and where it is to go.
struct Move final {
    FatVolume& volume;
    FatDirectory& from;
    const DirectoryEntry& entry;
    FatDirectory& into;
    std::string name;
    std::string shown; // the destination path, for messages
};

// A moved folder names its new parent in "..". Opened before anything is written, so a
// damaged folder stops the move with the image unchanged.
Outcome<std::optional<FatDirectory>> movedFolder(const Move& move) {
    using Result = Outcome<std::optional<FatDirectory>>;
    if (!move.entry.isDirectory || &move.from == &move.into) {
        return Result::success(std::nullopt);
    }
    auto folder = openSubfolder(move.volume, move.entry);
    if (!folder.ok()) {
        return Result::failure(folder.error());
    }
    return Result::success(std::move(folder.value()));
}

Status repointParent(std::optional<FatDirectory>& folder, const FatDirectory& into) {
    if (!folder) {
        return succeeded();
    }
    folder->setRecordedParent(into.firstCluster());
    return folder->flush();
}

// The new entry is written before the old one is removed: stopped in between, the entry has
// a second name sharing its clusters, never no name. A moved folder's ".." is repointed in
// between, once the folder can be reached from its new parent.
Status moveEntry(const Move& move) {
    auto folder = movedFolder(move);
    if (!folder.ok()) {
        return Status::failure(folder.error());
    }
    const ShortRecord record = move.from.shortRecord(move.entry);
    Status status = move.into.reserve(move.name);
    if (status.ok()) {
        status = move.volume.fat().flush(); // a grown folder's new cluster, before its entry
    }
    if (!status.ok()) {
        return status;
    }
    const auto added = move.into.add(move.name, EntryContent{move.entry.isDirectory, 0, 0, 0});
    if (!added.ok()) {
        return Status::failure(added.error());
    }
    move.into.takeTail(*added.value(), record);
    status = move.into.flush();
    if (status.ok()) {
        status = repointParent(folder.value(), move.into);
    }
    if (!status.ok()) {
        return status;
    }
    move.from.remove(move.entry);
    return move.from.flush();
}

// The existing file's entry takes the source's tail in one record write; stopped after it,
// the file has both names and the replaced content's clusters are merely lost. Then the
// source's entry goes, and only then are the old clusters freed.
Status replaceEntry(const Move& move, const DirectoryEntry& existing) {
    // Both names already share the clusters (a move stopped half way): only the old name
    // is left to remove, and nothing may be freed.
    const bool finishing =
        existing.firstCluster == move.entry.firstCluster && existing.firstCluster != 0;
    if (existing.isDirectory && !finishing) {
        return Status::failure(move.shown + " exists and is a folder");
    }
    if (move.entry.isDirectory && !finishing) {
        return Status::failure(move.shown + " exists and is not a folder");
    }
    auto folder = movedFolder(move);
    if (!folder.ok()) {
        return Status::failure(folder.error());
    }
    std::vector<std::uint32_t> oldChain;
    if (!finishing && existing.firstCluster != 0) {
        auto chain = move.volume.fat().chain(existing.firstCluster, UINT64_MAX);
        if (!chain.ok()) {
            return Status::failure("cannot replace " + move.shown + ": " + chain.error());
        }
        oldChain = std::move(chain.value());
    }
    move.into.takeTail(existing, move.from.shortRecord(move.entry));
    Status status = move.into.flush();
    if (status.ok()) {
        status = repointParent(folder.value(), move.into);
    }
    if (!status.ok()) {
        return status;
    }
    move.from.remove(move.entry);
    status = move.from.flush();
    if (status.ok() && !oldChain.empty()) {
        status = move.volume.fat().release(oldChain);
    }
    return status.ok() ? move.volume.fat().flush() : status;
}

} // namespace

Status moveInImage(const std::string& imagePath, const std::string& sourceText,
                   const std::string& destinationText) {
    const auto destination = ImagePath::parse(destinationText);
    if (!destination.ok()) {
        return Status::failure(destination.error());
    }
    auto opened =
        openImageFolder(imagePath, sourceText, ImageFile::Access::ReadWrite, FolderOfPath::Holding);
    if (!opened.ok()) {
        return Status::failure(opened.error());
    }
    auto& [volumePointer, from, source] = opened.value();
    FatVolume& volume = *volumePointer;
    if (source.isRoot()) {
        return Status::failure("the root folder cannot be moved");
    }
    const DirectoryEntry* entry = from.find(source.name());
    if (entry == nullptr) {
        return Status::failure("no such file or folder in the image: " + source.display());
    }
    // An existing folder as destination receives the source by its name, unless that folder
    // is the source itself (a rename that changes only the letter case).
    ImagePath folderPath = destination.value();
    std::string name = entry->name;
    if (!folderPath.isRoot()) {
        auto holder = openFolder(volume, folderPath.parent());
        if (!holder.ok()) {
            return Status::failure(holder.error());
        }
        const DirectoryEntry* there = holder.value().find(folderPath.name());
        const bool isSource = there != nullptr &&
                              holder.value().firstCluster() == from.firstCluster() &&
                              there->shortRecord == entry->shortRecord;
        if (there == nullptr || !there->isDirectory || isSource) {
            name = folderPath.name();
            folderPath = folderPath.parent();
        }
    }
    std::vector<std::uint32_t> passed;
    auto target = openFolder(volume, folderPath, &passed);
    if (!target.ok()) {
        return Status::failure(target.error());
    }
    if (entry->isDirectory &&
        std::find(passed.begin(), passed.end(), entry->firstCluster) != passed.end()) {
        return Status::failure("cannot move " + source.display() + " into itself");
    }
    FatDirectory& into =
        target.value().firstCluster() == from.firstCluster() ? from : target.value();
    const Move move{volume, from, *entry, into, name, folderPath.child(name).display()};
    const DirectoryEntry* existing = into.find(name);
    if (existing == entry && entry->name == name) {
        return succeeded(); // already there under that very name
    }
    const Status moved =
        existing != nullptr && existing != entry ? replaceEntry(move, *existing) : moveEntry(move);
    return moved.ok() ? volume.finish() : moved;
}

} // namespace corvel::imagetool
