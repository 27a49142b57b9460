#include "fat/image_folders.h"
#include "commands/image_transfer.h"
#include "unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace corvel::imagetool {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMaxFatFileSize = 0xFFFFFFFFull;
constexpr std::size_t kCopyBufferBytes = 1 << 20;

Outcome<std::uint64_t> readFully(int fd, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::read(fd, out.data() + done, out.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return Outcome<std::uint64_t>::failure(std::strerror(errno));
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return Outcome<std::uint64_t>::success(done);
}

// Copies `size` bytes of `fd` into the clusters, in runs of up to a megabyte; the last
// cluster is padded with zeros so no old bytes of the image remain in the file.
Status writeContent(FatVolume& volume, int fd, std::uint64_t size,
                    const std::vector<std::uint32_t>& clusters, const std::string& source) {
    const std::size_t clusterBytes = volume.geometry().bytesPerCluster;
    const std::size_t perRound = std::max<std::size_t>(
        std::min<std::size_t>(kCopyBufferBytes / clusterBytes, clusters.size()), 1);
    std::vector<std::uint8_t> buffer(perRound * clusterBytes);
    std::uint64_t done = 0;
    for (std::size_t first = 0; first < clusters.size(); first += perRound) {
        const std::size_t count = std::min(perRound, clusters.size() - first);
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(std::uint64_t{count} * clusterBytes, size - done));
        const auto got = readFully(fd, std::span(buffer).first(want));
        if (!got.ok() || got.value() != want) {
            return Status::failure(
                "cannot read " + source +
                (got.ok() ? " (it changed while being copied)" : ": " + got.error()));
        }
        const std::size_t padded = (want + clusterBytes - 1) / clusterBytes * clusterBytes;
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(want),
                  buffer.begin() + static_cast<std::ptrdiff_t>(padded), 0);
        const Status written = volume.writeClusters(std::span(clusters).subspan(first, count),
                                                    std::span(buffer).first(padded));
        if (!written.ok()) {
            return written;
        }
        done += want;
    }
    return succeeded();
}

// Writes one PC file into `folder` under `name`. The order keeps the old content safe:
// the new clusters and their chain are complete before the entry is written or repointed,
// and an old chain is freed only after that.
Status storeFile(FatVolume& volume, FatDirectory& folder, const std::string& name,
                 const std::string& source, const std::string& shownPath) {
    const UniqueFd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0) {
        return Status::failure("cannot open " + source + ": " + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return Status::failure(source + " is neither a file nor a folder");
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > kMaxFatFileSize) {
        return Status::failure(source +
                               " is too big for FAT (a file holds at most 4 GiB - 1 byte)");
    }
    const DirectoryEntry* existing = folder.find(name);
    if (existing != nullptr && existing->isDirectory) {
        return Status::failure(shownPath + " exists and is a folder");
    }
    std::vector<std::uint32_t> oldChain;
    if (existing != nullptr && existing->firstCluster != 0) {
        auto chain = volume.fat().chain(existing->firstCluster, UINT64_MAX);
        if (!chain.ok()) {
            return Status::failure("cannot replace " + shownPath + ": " + chain.error());
        }
        oldChain = std::move(chain.value());
    }
    Status status = existing != nullptr ? succeeded() : folder.reserve(name);
    if (!status.ok()) {
        return status;
    }
    const auto clusters =
        volume.fat().allocate(static_cast<std::uint32_t>(volume.clustersFor(size)));
    if (!clusters.ok()) {
        return Status::failure("cannot copy " + source + ": " + clusters.error());
    }
    status = writeContent(volume, fd.get(), size, clusters.value(), source);
    if (status.ok()) {
        status = volume.fat().flush();
    }
    if (!status.ok()) {
        return status;
    }
    const std::uint32_t first = clusters.value().empty() ? 0 : clusters.value().front();
    const auto fileSize = static_cast<std::uint32_t>(size);
    if (existing != nullptr) {
        folder.repoint(*existing, first, fileSize, info.st_mtime);
    } else {
        const auto added = folder.add(name, EntryContent{false, first, fileSize, info.st_mtime});
        if (!added.ok()) {
            return Status::failure(added.error());
        }
    }
    status = folder.flush();
    if (status.ok() && !oldChain.empty()) {
        volume.fat().release(oldChain);
        status = volume.fat().flush();
    }
    return status;
}

// What a PC tree needs in the image at most: every file's clusters (an overwrite needs
// them too, as the old content stays until the new is complete) and a cluster per folder.
Outcome<std::uint64_t> clustersNeeded(FatVolume& volume, const fs::path& root) {
    std::uint64_t clusters = 1;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        const auto status = it->status(error);
        if (fs::is_directory(status)) {
            ++clusters;
        } else if (fs::is_regular_file(status)) {
            clusters += volume.clustersFor(it->file_size(error));
        }
    }
    if (error) {
        return Outcome<std::uint64_t>::failure("cannot read folder " + root.string() + ": " +
                                               error.message());
    }
    return Outcome<std::uint64_t>::success(clusters);
}

Status storeFolder(FatVolume& volume, FatDirectory& folder, const fs::path& source,
                   const std::string& shownPath) {
    std::vector<fs::path> children;
    std::error_code error;
    for (const auto& child : fs::directory_iterator(source, error)) {
        children.push_back(child.path());
    }
    if (error) {
        return Status::failure("cannot read folder " + source.string() + ": " + error.message());
    }
    std::sort(children.begin(), children.end());
    for (const auto& child : children) {
        const std::string name = child.filename().string();
        const std::string childShown = shownPath + (shownPath == "/" ? "" : "/") + name;
        const bool isFolder = fs::is_directory(child, error);
        if (isFolder && fs::is_symlink(fs::symlink_status(child, error))) {
            // Following it could copy a folder into itself without end.
            return Status::failure(child.string() +
                                   " is a link to a folder, which is not followed");
        }
        if (!isFolder) {
            const Status stored = storeFile(volume, folder, name, child.string(), childShown);
            if (!stored.ok()) {
                return stored;
            }
            continue;
        }
        const DirectoryEntry* existing = folder.find(name);
        if (existing != nullptr && !existing->isDirectory) {
            return Status::failure(childShown + " exists and is not a folder");
        }
        auto sub = existing != nullptr ? openSubfolder(volume, *existing)
                                       : makeFolder(volume, folder, name);
        const Status stored = sub.ok() ? storeFolder(volume, sub.value(), child, childShown)
                                       : Status::failure(sub.error());
        if (!stored.ok()) {
            return stored;
        }
    }
    return succeeded();
}

Status putFolder(FatVolume& volume, FatDirectory& parent, const ImagePath& destination,
                 const std::string& source) {
    const auto needed = clustersNeeded(volume, source);
    const auto free = volume.fat().freeClusters();
    if (!needed.ok() || !free.ok()) {
        return Status::failure(needed.ok() ? free.error() : needed.error());
    }
    if (needed.value() > free.value()) {
        const std::uint64_t clusterBytes = volume.geometry().bytesPerCluster;
        return Status::failure("not enough free space in the image for " + source + " (" +
                               std::to_string(needed.value() * clusterBytes) + " bytes needed, " +
                               std::to_string(free.value() * clusterBytes) + " free)");
    }
    if (destination.isRoot()) {
        return storeFolder(volume, parent, source, "/");
    }
    const DirectoryEntry* existing = parent.find(destination.name());
    if (existing != nullptr && !existing->isDirectory) {
        return Status::failure(destination.display() + " exists and is not a folder");
    }
    auto folder = existing != nullptr ? openSubfolder(volume, *existing)
                                      : makeFolder(volume, parent, destination.name());
    return folder.ok() ? storeFolder(volume, folder.value(), source, destination.display())
                       : Status::failure(folder.error());
}

} // namespace

Status putIntoImage(const std::string& imagePath, const std::string& source,
                    const std::string& destination) {
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) {
        return Status::failure("no such file or folder: " + source);
    }
    const bool isFolder = S_ISDIR(info.st_mode);
    if (!isFolder && !S_ISREG(info.st_mode)) {
        return Status::failure(source + " is neither a file nor a folder");
    }
    auto opened = openImageFolder(imagePath, destination, ImageFile::Access::ReadWrite,
                                  FolderOfPath::Holding);
    if (!opened.ok()) {
        return Status::failure(opened.error());
    }
    auto& [volumePointer, parent, path] = opened.value();
    FatVolume& volume = *volumePointer;
    if (isFolder) {
        return putFolder(volume, parent, path, source);
    }
    // An existing folder as target gets the file put inside it, as cp would.
    const std::string fileName = fs::path(source).filename().string();
    const DirectoryEntry* existing = path.isRoot() ? nullptr : parent.find(path.name());
    if (path.isRoot() || (existing != nullptr && existing->isDirectory)) {
        auto folder = path.isRoot() ? Outcome<FatDirectory>::success(std::move(parent))
                                    : openSubfolder(volume, *existing);
        if (!folder.ok()) {
            return Status::failure(folder.error());
        }
        return storeFile(volume, folder.value(), fileName, source, path.child(fileName).display());
    }
    return storeFile(volume, parent, path.name(), source, path.display());
}

} // namespace corvel::imagetool
