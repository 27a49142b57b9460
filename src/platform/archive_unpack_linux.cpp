// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive_unpack.h"
#include "unique_fd.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <QDir>
#include <QFile>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace corvel::platform {

namespace {

// How much of the archive libarchive reads at a time.
constexpr size_t kReadBytes = 1 << 20;
// The unit in which runs of zeros become holes: a file system block.
constexpr size_t kHoleGrain = 4096;

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString archiveError(archive* a) {
    const char* text = archive_error_string(a);
    return QString::fromUtf8(text != nullptr ? text : "unknown error");
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A failure to write below the destination: the disk, not the archive, is at fault.
Error writeError(const QString& shown, const char* what) {
    return makeError(ErrorKind::Io, shown + QString::fromLatin1(what) + systemError());
}

// The archive itself is at fault: damaged, cut short, or holding an entry that may not be
// unpacked.
Error refusal(QString message) {
    return makeError(ErrorKind::Invalid, std::move(message));
}

Error damaged(archive* a) {
    return refusal(QStringLiteral("the archive is damaged: ") + archiveError(a));
}

Result<ArchivePtr> openArchive(const std::string& path) {
    ArchivePtr a(archive_read_new());
    archive_read_support_format_zip_seekable(a.get());
    if (archive_read_open_filename(a.get(), path.c_str(), kReadBytes) != ARCHIVE_OK) {
        // An archive that is not there is no archive's fault.
        if (archive_errno(a.get()) == ENOENT)
            return makeError(ErrorKind::NotFound,
                             QStringLiteral("the archive is missing: ") + archiveError(a.get()));
        return damaged(a.get());
    }
    return a;
}

// ARCHIVE_WARN from a header only means a name needed a character-set guess.
int nextHeader(archive* a, archive_entry** entry) {
    const int result = archive_read_next_header(a, entry);
    return result == ARCHIVE_WARN ? ARCHIVE_OK : result;
}

std::string entryName(archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return utf8;
    const char* raw = archive_entry_pathname(entry);
    return raw != nullptr ? raw : "";
}

// The folder names of a relative entry name, "." and empty pieces dropped.
std::vector<std::string> nameParts(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        std::string part = name.substr(start, slash - start);
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        start = slash + 1;
    }
    return parts;
}

bool isFolder(archive_entry* entry) {
    return archive_entry_filetype(entry) == AE_IFDIR;
}

// Refuses an entry that may not be unpacked, saying why.
Status checkEntry(archive_entry* entry, const std::string& name) {
    const QString shown = fromUtf8(name);
    const auto type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr ||
        type == AE_IFLNK)
        return refusal(shown + QStringLiteral(" is a link"));
    if (type != AE_IFREG && type != AE_IFDIR)
        return refusal(shown + QStringLiteral(" is neither a file nor a folder"));
    if (name.empty())
        return refusal(QStringLiteral("an entry has no name"));
    if (name.front() == '/')
        return refusal(shown + QStringLiteral(" has an absolute name"));
    const std::vector<std::string> parts = nameParts(name);
    for (const std::string& part : parts)
        if (part == "..")
            return refusal(shown + QStringLiteral(" leaves the destination folder"));
    if (parts.empty() && !isFolder(entry))
        return refusal(shown + QStringLiteral(" has no file name"));
    return succeeded();
}

// Opens (making them when missing) the folders of parts below root, never following a link,
// so nothing already on disk can lead a write elsewhere.
UniqueFd openFolders(int root, const std::vector<std::string>& parts, std::size_t count) {
    UniqueFd current(::dup(root));
    for (std::size_t i = 0; i < count && current.valid(); ++i) {
        ::mkdirat(current.get(), parts[i].c_str(), 0755);
        current = UniqueFd(::openat(current.get(), parts[i].c_str(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
}

bool allZero(const unsigned char* bytes, std::size_t count) {
    return count == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, count - 1) == 0);
}

bool writeAll(int fd, const unsigned char* bytes, std::size_t count, off_t offset) {
    while (count > 0) {
        const ssize_t done = ::pwrite(fd, bytes, count, offset);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += done;
        count -= static_cast<std::size_t>(done);
        offset += done;
    }
    return true;
}

// Writes the block at offset, leaving every all-zero grain unwritten: the file's final size is
// set afterwards, so the skipped grains read back as zeros and take no disk space.
bool writeSparse(int fd, const unsigned char* bytes, std::size_t count, off_t offset) {
    if (allZero(bytes, count))
        return true;
    std::size_t at = 0;
    while (at < count) {
        std::size_t grain = std::min(kHoleGrain, count - at);
        if (allZero(bytes + at, grain)) {
            at += grain;
            continue;
        }
        const std::size_t start = at;
        while (at < count && !allZero(bytes + at, grain)) {
            at += grain;
            grain = std::min(kHoleGrain, count - at);
        }
        if (!writeAll(fd, bytes + start, at - start, offset + static_cast<off_t>(start)))
            return false;
    }
    return true;
}

class Unpacker final {
public:
    Unpacker(archive* a, int root, UnpackProgress& progress)
        : m_archive(a), m_root(root), m_progress(progress) {}

    Status unpackEntry(archive_entry* entry, const std::string& name) {
        const std::vector<std::string> parts = nameParts(name);
        const bool folder = isFolder(entry);
        UniqueFd parent = openFolders(m_root, parts, folder ? parts.size() : parts.size() - 1);
        if (!parent.valid())
            return writeError(fromUtf8(name), ": its folder cannot be made: ");
        if (folder)
            return succeeded();
        const mode_t mode = (archive_entry_perm(entry) & 0755) | 0600;
        return writeFile(parent.get(), parts.back(), mode, fromUtf8(name));
    }

private:
    // The data goes to a name beside the final one, which it replaces only once complete.
    Status writeFile(int folder, const std::string& leaf, mode_t mode, const QString& shown) {
        const std::string part = "." + leaf + ".corvel-part";
        ::unlinkat(folder, part.c_str(), 0);
        UniqueFd out(::openat(folder, part.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        Status result = out.valid() ? copyData(out.get(), shown)
                                    : Status(writeError(shown, " cannot be created: "));
        if (result.ok() && !out.close())
            result = writeError(shown, " could not be written: ");
        if (result.ok() && ::renameat(folder, part.c_str(), folder, leaf.c_str()) != 0)
            result = writeError(shown, " cannot replace what is there: ");
        if (!result.ok())
            ::unlinkat(folder, part.c_str(), 0);
        return result;
    }

    Status copyData(int fd, const QString& shown) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        off_t end = 0;
        for (;;) {
            const int result = archive_read_data_block(m_archive, &block, &size, &offset);
            if (result == ARCHIVE_EOF)
                break;
            if (result != ARCHIVE_OK)
                return refusal(shown + QStringLiteral(" is damaged: ") + archiveError(m_archive));
            if (!writeSparse(fd, static_cast<const unsigned char*>(block), size, offset))
                return writeError(shown, " could not be written: ");
            end = static_cast<off_t>(offset) + static_cast<off_t>(size);
            m_progress.written.fetch_add(static_cast<qint64>(size), std::memory_order_relaxed);
        }
        if (::ftruncate(fd, end) != 0)
            return writeError(shown, " could not be written: ");
        return succeeded();
    }

    archive* m_archive;
    int m_root;
    UnpackProgress& m_progress;
};

// Opens the archive and hands `visit` each entry that may be unpacked, in archive order; the
// first failure, the visit's own included, ends the pass and is returned.
template <typename Visit> Status forEachEntry(const std::string& path, Visit visit) {
    Result<ArchivePtr> opened = openArchive(path);
    if (!opened.ok())
        return opened.error();
    archive* a = opened->get();
    archive_entry* entry = nullptr;
    int result;
    while ((result = nextHeader(a, &entry)) == ARCHIVE_OK) {
        const std::string name = entryName(entry);
        Status step = checkEntry(entry, name);
        if (step.ok())
            step = visit(a, entry, name);
        if (!step.ok())
            return step;
    }
    if (result != ARCHIVE_EOF)
        return damaged(a);
    return succeeded();
}

// The first pass reads only the entries' headers: a hostile entry anywhere fails the unpack
// before a single file is written, and the sizes give the total the progress is measured by.
Result<qint64> checkEntries(const std::string& path) {
    qint64 total = 0;
    const Status checked =
        forEachEntry(path, [&total](archive*, archive_entry* entry, const std::string&) {
            if (!isFolder(entry) && archive_entry_size_is_set(entry))
                total += archive_entry_size(entry);
            return succeeded();
        });
    if (!checked.ok())
        return checked.error();
    return total;
}

Status unpackEntries(const std::string& path, int root, UnpackProgress& progress) {
    return forEachEntry(
        path, [root, &progress](archive* a, archive_entry* entry, const std::string& name) {
            return Unpacker(a, root, progress).unpackEntry(entry, name);
        });
}

} // namespace

Status unpackArchive(const QString& archivePath, const QString& destination,
                     UnpackProgress& progress) {
    const std::string path = QFile::encodeName(archivePath).toStdString();
    const Result<qint64> total = checkEntries(path);
    if (!total.ok())
        return total.error();
    progress.total.store(*total, std::memory_order_relaxed);
    QDir().mkpath(destination);
    UniqueFd root(
        ::open(QFile::encodeName(destination).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid())
        return writeError(destination, " cannot be opened: ");
    return unpackEntries(path, root.get(), progress);
}

} // namespace corvel::platform
