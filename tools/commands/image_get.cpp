// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/image_transfer.h"
#include "fat/image_folders.h"
#include "pending_file.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace corvel::imagetool {

namespace {

namespace fs = std::filesystem;

// Caps one copy round near 1 MiB, counted in whole clusters: with 4096-byte clusters a round reads
// 256 clusters, and a cluster larger than 1 MiB still gives one cluster per round.
constexpr std::size_t kCopyBufferBytes = 1 << 20;
// Past this nesting depth, fetchSubfolder reports the tree as damaged instead of going deeper.
constexpr std::size_t kMaxTreeDepth = 512;

// Why an entry's name cannot become a file name here, if it cannot. Such names come only
// from damaged or crafted images, and following them could write outside the destination.
std::optional<std::string> unsafeForPc(const DirectoryEntry& entry) {
    // Any of these as a file name would resolve to the destination folder itself or to its parent.
    if (entry.name.empty() || entry.name == "." || entry.name == "..") {
        return "it names a folder itself, not an entry";
    }
    // A slash would make the name reach into subfolders of the destination instead of naming one
    // entry.
    if (entry.name.find('/') != std::string::npos) {
        return "it holds \"/\"";
    }
    // Bytes 0x00 to 0x1F and 0x7F count as control characters; bytes of 0x80 and up pass, so UTF-8
    // names are kept.
    const bool control = std::any_of(entry.name.begin(), entry.name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    if (control) {
        return "it holds a control character";
    }
    if (entry.nameDamaged) {
        return "it holds a character this computer cannot store (a broken UTF-16 surrogate)";
    }
    return std::nullopt;
}

// Turns control bytes into '?' so a damaged name cannot split or garble a message line.
std::string printable(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

// Only prints the finding; the caller carries on with the next entry and remembers that something
// was skipped.
void reportSkipped(const DirectoryEntry& entry, const std::string& folderShown,
                   const std::string& why) {
    std::fprintf(stderr, "Error: skipped \"%s\" in %s: %s\n", printable(entry.name).c_str(),
                 folderShown.c_str(), why.c_str());
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    // Each call writes only what is still left after `done` bytes, starting at that offset, so a
    // short write resumes where it stopped.
    return transferAll(bytes.size(), [&](std::size_t done) {
        return ::write(fd, bytes.data() + done, bytes.size() - done);
    });
}

// Writes the file's content to `fd`; `target` names it in messages.
Status copyOut(FatVolume& volume, const DirectoryEntry& entry, int fd, const std::string& target,
               const std::string& shown) {
    // Stays empty for a zero-size file, so the loop below never runs and the entry's first cluster
    // is never looked at.
    std::vector<std::uint32_t> clusters;
    if (entry.size > 0) {
        // Asks for only as many clusters as the size needs, so a chain longer than the file adds
        // no bytes to the copy.
        auto chain = volume.fat().leading(entry.firstCluster, volume.clustersFor(entry.size));
        if (!chain.ok()) {
            return Status::failure("cannot copy " + shown + " out of the image: " + chain.error());
        }
        clusters = std::move(chain.value());
    }
    const std::size_t clusterBytes = volume.geometry().bytesPerCluster;
    // At least one cluster and never more than the chain holds: 512-byte clusters and a 3-cluster
    // file give min(2048, 3) = 3, and an empty file gives 1.
    const std::size_t perRound = std::max<std::size_t>(
        std::min<std::size_t>(kCopyBufferBytes / clusterBytes, clusters.size()), 1);
    // Allocated once and reused by every round.
    std::vector<std::uint8_t> buffer(perRound * clusterBytes);
    std::uint64_t left = entry.size;
    for (std::size_t first = 0; first < clusters.size(); first += perRound) {
        const std::size_t count = std::min(perRound, clusters.size() - first);
        // The last round stops at the file's size: a 5000-byte file in two 4096-byte clusters
        // reads 8192 bytes' worth of clusters but keeps only 5000.
        const auto bytes = static_cast<std::size_t>(
            std::min<std::uint64_t>(std::uint64_t{count} * clusterBytes, left));
        const Status read = volume.readClusters(std::span(clusters).subspan(first, count),
                                                std::span(buffer).first(bytes));
        if (!read.ok()) {
            return Status::failure("cannot copy " + shown + " out of the image: " + read.error());
        }
        if (!writeAll(fd, std::span(buffer).first(bytes))) {
            // errno still holds the failure of the last write here.
            return Status::failure("cannot write " + target + ": " + std::strerror(errno));
        }
        left -= bytes;
    }
    return succeeded();
}

// The copy is made next to the target and renamed over it only when complete, so a
// damaged image never replaces a good PC file with part of one.
Status fetchFile(FatVolume& volume, const DirectoryEntry& entry, const fs::path& target,
                 const std::string& shown) {
    // Only a regular file, or a link (replaced itself, never written through), gives way to
    // the copy: renaming over a device or a pipe would put a plain file in its place.
    struct stat existing {};
    // lstat looks at a link itself, not at what it points to; a name that does not exist yet fails
    // lstat and goes ahead.
    if (::lstat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
        !S_ISLNK(existing.st_mode)) {
        return Status::failure("cannot write " + target.string() +
                               ": something other than a file has that name");
    }
    // Created in the target's own folder so that the final rename stays within one file system.
    PendingFile file((target.parent_path() / ".corvel-get-XXXXXX").string());
    if (!file.valid()) {
        return Status::failure("cannot write " + target.string() + ": " + std::strerror(errno));
    }
    const Status copied = copyOut(volume, entry, file.fd(), target.string(), shown);
    if (!copied.ok()) {
        return copied;
    }
    // The PC file gets the entry's DOS modification date and time.
    return file.commit(target.string(), fromDosTime({entry.modifiedDate, entry.modifiedTime}));
}

// An existing folder is accepted, so fetching into one merges with what is there; only this one
// level is created, never missing parents.
Status ensurePcFolder(const fs::path& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
        return succeeded();
    }
    if (fs::exists(path, error)) {
        return Status::failure(path.string() + " exists and is not a folder");
    }
    if (!fs::create_directory(path, error)) {
        return Status::failure("cannot create folder " + path.string() + ": " + error.message());
    }
    return succeeded();
}

// Copies a folder tree recursively; one skipped name only marks the result, while any other
// failure stops the whole fetch.
class FolderFetcher final {
public:
    explicit FolderFetcher(FatVolume& volume) : m_volume(volume) {}

    Status fetch(FatDirectory& folder, const fs::path& destination, const std::string& shown,
                 std::size_t depth) {
        // Only the top call records its starting folder; a folder with no clusters is recorded as
        // 0.
        if (depth == 0) {
            m_seen.insert(folder.clusters().empty() ? 0 : folder.clusters().front());
        }
        const Status made = ensurePcFolder(destination);
        if (!made.ok()) {
            return made;
        }
        std::set<std::string> names; // an entry's name met twice in one folder is damage
        for (const DirectoryEntry* entry : folder.entries()) {
            // Builds the name shown in messages: "/" and "DOCS" give "/DOCS", then "/DOCS" and
            // "A.TXT" give "/DOCS/A.TXT".
            const std::string childShown = shown + (shown == "/" ? "" : "/") + entry->name;
            auto why = unsafeForPc(*entry);
            // The key is case-folded, so "A.TXT" and "a.txt" in one folder count as the same name;
            // it is checked only for names that passed unsafeForPc.
            if (!why && !names.insert(caseFoldedKey(entry->name)).second) {
                why = "a second entry has the same name (the folder is damaged)";
            }
            if (why) {
                reportSkipped(*entry, shown, *why);
                m_skipped = true;
                continue;
            }
            const Status status =
                entry->isDirectory
                    ? fetchSubfolder(*entry, destination / entry->name, childShown, depth + 1)
                    : fetchFile(m_volume, *entry, destination / entry->name, childShown);
            if (!status.ok()) {
                return status;
            }
        }
        return succeeded();
    }

    // True once any entry was skipped anywhere in the tree.
    bool skippedAny() const { return m_skipped; }

private:
    Status fetchSubfolder(const DirectoryEntry& entry, const fs::path& destination,
                          const std::string& shown, std::size_t depth) {
        // A folder met again (a loop in a crafted image) or nested absurdly deep is damage.
        if (depth > kMaxTreeDepth || !m_seen.insert(entry.firstCluster).second) {
            return Status::failure("damaged folder tree in the image at " + shown +
                                   " (a folder contains itself)");
        }
        // The caller already raised the depth, so fetch receives it unchanged.
        auto folder = openSubfolder(m_volume, entry);
        if (!folder.ok()) {
            return Status::failure(folder.error());
        }
        return fetch(folder.value(), destination, shown, depth);
    }

    FatVolume& m_volume;
    // First clusters of every folder entered during this fetch; meeting one a second time means
    // the tree loops.
    std::set<std::uint32_t> m_seen;
    bool m_skipped = false;
};

} // namespace

namespace {

// Only a file's bytes can go to standard output; the root and any folder are refused.
Status writeToStandardOutput(FatVolume& volume, FatDirectory& parent, const ImagePath& path) {
    // The root has no entry in a parent, so it is never looked up.
    const DirectoryEntry* entry = path.isRoot() ? nullptr : parent.find(path.name());
    if (entry == nullptr && !path.isRoot()) {
        return Status::failure("no such file or folder in the image: " + path.display());
    }
    if (entry == nullptr || entry->isDirectory) {
        return Status::failure(path.display() + " is a folder; name a PC folder to copy it to");
    }
    return copyOut(volume, *entry, STDOUT_FILENO, "standard output", path.display());
}

} // namespace

Status getFromImage(const std::string& imagePath, const std::string& source,
                    const std::string& destination) {
    auto opened =
        openImageFolder(imagePath, source, ImageFile::Access::ReadOnly, FolderOfPath::Holding);
    if (!opened.ok()) {
        return Status::failure(opened.error());
    }
    auto& [volumePointer, parent, path] = opened.value();
    FatVolume& volume = *volumePointer;
    // No PC destination means the file's content goes to standard output.
    if (destination.empty()) {
        return writeToStandardOutput(volume, parent, path);
    }
    FolderFetcher fetcher(volume);
    Status status = succeeded();
    if (path.isRoot()) {
        // For the root path, the folder handed back is copied whole, shown as "/".
        status = fetcher.fetch(parent, destination, "/", 0);
    } else {
        const DirectoryEntry* entry = parent.find(path.name());
        if (entry == nullptr) {
            return Status::failure("no such file or folder in the image: " + path.display());
        }
        if (entry->isDirectory) {
            auto folder = openSubfolder(volume, *entry);
            status = folder.ok() ? fetcher.fetch(folder.value(), destination, path.display(), 0)
                                 : Status::failure(folder.error());
        } else {
            // An existing PC folder as target gets the file put inside it, as cp would.
            std::error_code error;
            // A failed check counts as "not a folder", so the destination is then used as the
            // file's own name.
            const bool intoFolder = fs::is_directory(destination, error);
            // The image's name is checked only when it becomes part of the PC path; a target named
            // outright uses the given name.
            const auto why = intoFolder ? unsafeForPc(*entry) : std::nullopt;
            if (why) {
                return Status::failure("cannot copy " + path.display() + ": " + *why);
            }
            const fs::path target =
                intoFolder ? fs::path(destination) / entry->name : fs::path(destination);
            status = fetchFile(volume, *entry, target, path.display());
        }
    }
    if (status.ok() && fetcher.skippedAny()) {
        // Every skip was already printed on stderr, so the failure carries an empty message and
        // only changes the result.
        return Status::failure("");
    }
    return status;
}

} // namespace corvel::imagetool
