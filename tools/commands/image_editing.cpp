// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/image_editing.h"

#include "fat/image_folders.h"

namespace corvel::imagetool {

// The entry goes first, then its clusters: stopped in between, the image only has clusters
// no entry uses, never an entry pointing at free clusters. A file or tree that turns out
// damaged is left as it is: removing part of it would only add lost clusters.
Status removeFromImage(const std::string& imagePath, const std::string& pathText) {
    const auto parsed = ImagePath::parse(pathText);
    if (parsed.ok() && parsed.value().isRoot()) {
        return Status::failure("the root folder cannot be removed");
    }
    auto target =
        openImageFolder(imagePath, pathText, ImageFile::Access::ReadWrite, FolderOfPath::Holding);
    if (!target.ok()) {
        return Status::failure(target.error());
    }
    auto& [volumePointer, parent, path] = target.value();
    FatVolume& volume = *volumePointer;
    const DirectoryEntry* entry = parent.find(path.name());
    if (entry == nullptr) {
        return Status::failure("no such file or folder in the image: " + path.display());
    }
    auto clusters = entry->isDirectory         ? treeClusters(volume, *entry, parent.firstCluster())
                    : entry->firstCluster != 0 ? volume.fat().chain(entry->firstCluster, UINT64_MAX)
                                               : Outcome<std::vector<std::uint32_t>>::success({});
    if (!clusters.ok()) {
        return Status::failure("cannot remove " + path.display() + ": " + clusters.error());
    }
    parent.remove(*entry);
    Status status = parent.flush();
    if (status.ok()) {
        status = volume.fat().release(clusters.value());
    }
    if (status.ok()) {
        status = volume.fat().flush();
    }
    return status.ok() ? volume.finish() : status;
}

// Each missing folder on the path is made complete (cluster, chain, then entry) before the
// next one goes into it.
Status makeFolderInImage(const std::string& imagePath, const std::string& pathText) {
    const auto path = ImagePath::parse(pathText);
    if (!path.ok()) {
        return Status::failure(path.error());
    }
    auto opened =
        openImageFolder(imagePath, "/", ImageFile::Access::ReadWrite, FolderOfPath::Named);
    if (!opened.ok()) {
        return Status::failure(opened.error());
    }
    FatVolume& volume = *opened.value().volume;
    auto folder = Outcome<FatDirectory>::success(std::move(opened.value().folder));
    ImagePath walked;
    for (const auto& name : path.value().components()) {
        walked = walked.child(name);
        const DirectoryEntry* existing = folder.value().find(name);
        if (existing != nullptr && !existing->isDirectory) {
            return Status::failure(walked.display() + " exists and is not a folder");
        }
        folder = existing != nullptr ? openSubfolder(volume, *existing)
                                     : makeFolder(volume, folder.value(), name);
        if (!folder.ok()) {
            return Status::failure(folder.error());
        }
    }
    return volume.finish();
}

} // namespace corvel::imagetool
