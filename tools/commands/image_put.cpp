// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/image_transfer.h"
#include "fat/image_folders.h"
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
// Files whose entries are written together behind one barrier: fewer waits for the medium,
// and a stop loses at most this many files' copies (as lost clusters, never as damage).
constexpr std::size_t kFilesPerCommit = 32;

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

// Whether the image's entry already holds what the PC file holds, as far as FAT can tell:
// the same size and the same modification time in FAT's two-second steps.
bool unchanged(const DirectoryEntry& entry, const struct stat& info) {
    const DosTime when = dosTime(info.st_mtime);
    return static_cast<std::uint64_t>(info.st_size) == entry.size &&
           when.date == entry.modifiedDate && when.time == entry.modifiedTime;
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

std::string childPath(const std::string& shown, const std::string& name) {
    return shown + (shown == "/" ? "" : "/") + name;
}

// One put: the volume, what was asked for, and the counts the summary reports.
class Putter final {
public:
    Putter(FatVolume& volume, const PutOptions& options) : m_volume(volume), m_options(options) {}

    std::size_t copied() const { return m_copied; }
    std::size_t unchangedCount() const { return m_unchanged; }

    Status entry(FatDirectory& folder, const std::string& name, const std::string& source,
                 bool isFolder, const std::string& shown) {
        if (isFolder) {
            return namedFolder(folder, name, source, shown);
        }
        const Status stored = file(folder, name, source, shown);
        const Status committed = commit(folder);
        return stored.ok() ? committed : stored;
    }

    // The folder's contents, merged into `folder`.
    Status contents(FatDirectory& folder, const fs::path& source, const std::string& shown) {
        // The entries keep the type the folder listing gave, so sorting out folders costs no
        // stat of its own.
        std::vector<fs::directory_entry> children;
        std::error_code error;
        for (const auto& child : fs::directory_iterator(source, error)) {
            children.push_back(child);
        }
        if (error) {
            return Status::failure("cannot read folder " + source.string() + ": " +
                                   error.message());
        }
        std::sort(children.begin(), children.end());
        for (const auto& child : children) {
            Status stored = contentsEntry(folder, child, shown);
            if (stored.ok() && ++m_uncommitted >= kFilesPerCommit) {
                stored = commit(folder);
            }
            if (!stored.ok()) {
                const Status committed = commit(folder); // the files before stay copied
                return committed.ok() ? stored : committed;
            }
        }
        return commit(folder);
    }

private:
    Status contentsEntry(FatDirectory& folder, const fs::directory_entry& entry,
                         const std::string& shown) {
        std::error_code error;
        const fs::path& child = entry.path();
        const bool isFolder = entry.is_directory(error);
        if (isFolder && entry.is_symlink(error)) {
            // Following it could copy a folder into itself without end.
            return Status::failure(child.string() +
                                   " is a link to a folder, which is not followed");
        }
        const std::string name = child.filename().string();
        // A subfolder is worked on alone: what this folder holds back goes first.
        const Status committed = isFolder ? commit(folder) : succeeded();
        if (!committed.ok()) {
            return committed;
        }
        return isFolder ? namedFolder(folder, name, child.string(), childPath(shown, name))
                        : file(folder, name, child.string(), childPath(shown, name));
    }

    Status namedFolder(FatDirectory& parent, const std::string& name, const std::string& source,
                       const std::string& shown) {
        const DirectoryEntry* existing = parent.find(name);
        if (existing != nullptr && !existing->isDirectory) {
            return Status::failure(shown + " exists and is not a folder");
        }
        auto sub = existing != nullptr ? openSubfolder(m_volume, *existing)
                                       : makeFolder(m_volume, parent, name);
        return sub.ok() ? contents(sub.value(), source, shown) : Status::failure(sub.error());
    }

    // Stores one PC file into `folder` under `name`, up to its entry in memory; commit()
    // writes the rest. The order keeps the old content safe: the new clusters and their
    // chain are complete before the entry is written or repointed, and an old chain is
    // freed only after that.
    Status file(FatDirectory& folder, const std::string& name, const std::string& source,
                const std::string& shown) {
        // An update mostly finds files unchanged: those are settled by their metadata alone,
        // without opening them.
        if (m_options.update) {
            struct stat info {};
            const DirectoryEntry* existing = folder.find(name);
            if (::stat(source.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                existing != nullptr && !existing->isDirectory && unchanged(*existing, info)) {
                ++m_unchanged;
                return succeeded();
            }
        }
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
            return Status::failure(shown + " exists and is a folder");
        }
        if (m_options.update && existing != nullptr && unchanged(*existing, info)) {
            ++m_unchanged;
            return succeeded();
        }
        const Status stored = store(folder, existing, name, fd.get(), info, source, shown);
        if (stored.ok()) {
            ++m_copied;
            if (m_options.verbose) {
                std::printf("%s\n", shown.c_str());
            }
        }
        return stored;
    }

    Status store(FatDirectory& folder, const DirectoryEntry* existing, const std::string& name,
                 int fd, const struct stat& info, const std::string& source,
                 const std::string& shown) {
        FatVolume& volume = m_volume;
        const auto size = static_cast<std::uint64_t>(info.st_size);
        std::vector<std::uint32_t> oldChain;
        if (existing != nullptr && existing->firstCluster != 0) {
            auto chain = volume.fat().chain(existing->firstCluster, UINT64_MAX);
            if (!chain.ok()) {
                return Status::failure("cannot replace " + shown + ": " + chain.error());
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
        status = writeContent(volume, fd, size, clusters.value(), source);
        const std::uint32_t first = clusters.value().empty() ? 0 : clusters.value().front();
        const auto fileSize = static_cast<std::uint32_t>(size);
        if (status.ok() && existing != nullptr) {
            folder.repoint(*existing, first, fileSize, info.st_mtime);
        } else if (status.ok()) {
            const auto added =
                folder.add(name, EntryContent{false, first, fileSize, info.st_mtime});
            status = added.ok() ? succeeded() : Status::failure(added.error());
        }
        if (!status.ok()) {
            // Still free on the medium: handing them back keeps them from being leaked.
            const Status released = volume.fat().release(clusters.value());
            return released.ok() ? status : released;
        }
        m_oldChains.insert(m_oldChains.end(), oldChain.begin(), oldChain.end());
        return succeeded();
    }

    // Writes what the files stored since the last commit hold back: their chains, then (after
    // a barrier) their entries, then, once no entry uses them, the chains they replaced. One
    // barrier serves a whole run of files.
    Status commit(FatDirectory& folder) {
        m_uncommitted = 0;
        Status status = m_volume.fat().flush();
        if (status.ok()) {
            status = folder.flush();
        }
        if (status.ok() && !m_oldChains.empty()) {
            status = m_volume.fat().release(m_oldChains);
            m_oldChains.clear();
        }
        return status.ok() ? m_volume.fat().flush() : status;
    }

    FatVolume& m_volume;
    PutOptions m_options;
    std::vector<std::uint32_t> m_oldChains; // replaced, to be freed by the next commit
    std::size_t m_uncommitted = 0;
    std::size_t m_copied = 0;
    std::size_t m_unchanged = 0;
};

Status checkRoomFor(FatVolume& volume, const std::string& source) {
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
    return succeeded();
}

// The name a PC file or folder goes by: "games/" and "games/." are "games".
std::string sourceName(const std::string& source) {
    fs::path path = fs::path(source).lexically_normal();
    if (!path.has_filename()) {
        path = path.parent_path();
    }
    if (path.filename() == "." || path.filename() == "..") {
        std::error_code error;
        path = fs::absolute(path, error).lexically_normal();
        path = path.has_filename() ? path : path.parent_path();
    }
    return path.filename().string();
}

Status putSource(Putter& putter, OpenedFolder& opened, const std::string& source, bool isFolder,
                 bool contentsOnly) {
    auto& [volumePointer, parent, path] = opened;
    FatVolume& volume = *volumePointer;
    const std::string name = sourceName(source);
    if (name.empty() && !contentsOnly) {
        return Status::failure("cannot copy " + source + " by its name; name the copy");
    }
    if (path.isRoot()) {
        return contentsOnly ? putter.contents(parent, source, "/")
                            : putter.entry(parent, name, source, isFolder, "/" + name);
    }
    // An existing folder as target receives the source by its name, as cp would.
    const DirectoryEntry* existing = parent.find(path.name());
    if (existing != nullptr && existing->isDirectory) {
        auto folder = openSubfolder(volume, *existing);
        if (!folder.ok()) {
            return Status::failure(folder.error());
        }
        return contentsOnly ? putter.contents(folder.value(), source, path.display())
                            : putter.entry(folder.value(), name, source, isFolder,
                                           path.child(name).display());
    }
    return putter.entry(parent, path.name(), source, isFolder, path.display());
}

} // namespace

Status putIntoImage(const std::string& imagePath, const std::string& source,
                    const std::string& destination, const PutOptions& options) {
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) {
        return Status::failure("no such file or folder: " + source);
    }
    const bool isFolder = S_ISDIR(info.st_mode);
    if (!isFolder && !S_ISREG(info.st_mode)) {
        return Status::failure(source + " is neither a file nor a folder");
    }
    const bool contentsOnly = isFolder && !source.empty() && source.back() == '/';
    auto opened = openImageFolder(imagePath, destination, ImageFile::Access::ReadWrite,
                                  FolderOfPath::Holding);
    if (!opened.ok()) {
        return Status::failure(opened.error());
    }
    FatVolume& volume = *opened.value().volume;
    // Nothing of a folder is written when it cannot all fit. An update copies only part of
    // it, so there each file that does not fit fails on its own, the earlier ones complete.
    if (isFolder && !options.update) {
        const Status room = checkRoomFor(volume, source);
        if (!room.ok()) {
            return room;
        }
    }
    Putter putter(volume, options);
    const Status status = putSource(putter, opened.value(), source, isFolder, contentsOnly);
    const Status synced = status.ok() ? volume.finish() : status;
    if (synced.ok() && options.update) {
        std::printf("copied %zu, unchanged %zu\n", putter.copied(), putter.unchangedCount());
    }
    return synced;
}

} // namespace corvel::imagetool
