#include "commands/image_editing.h"

#include "fat/image_folders.h"

namespace corvel::imagetool {

// The entry goes first, then its clusters: stopped in between, the image only has clusters
// no entry uses, never an entry pointing at free clusters.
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
    std::vector<std::uint32_t> clusters;
    if (entry->isDirectory) {
        clusters = treeClusters(volume, *entry, parent.firstCluster());
    } else if (entry->firstCluster != 0) {
        auto chain = volume.fat().chain(entry->firstCluster, UINT64_MAX);
        if (chain.ok()) {
            clusters = std::move(chain.value());
        }
    }
    parent.remove(*entry);
    Status status = parent.flush();
    if (status.ok()) {
        volume.fat().release(clusters);
        status = volume.fat().flush();
    }
    return status;
}

Status makeFolderInImage(const std::string& imagePath, const std::string& pathText) {
    auto target =
        openImageFolder(imagePath, pathText, ImageFile::Access::ReadWrite, FolderOfPath::Holding);
    if (!target.ok()) {
        return Status::failure(target.error());
    }
    auto& [volumePointer, parent, path] = target.value();
    FatVolume& volume = *volumePointer;
    if (path.isRoot()) {
        return succeeded();
    }
    if (const DirectoryEntry* existing = parent.find(path.name())) {
        return existing->isDirectory
                   ? succeeded()
                   : Status::failure(path.display() + " exists and is not a folder");
    }
    const auto made = makeFolder(volume, parent, path.name());
    return made.ok() ? succeeded() : Status::failure(made.error());
}

} // namespace corvel::imagetool
