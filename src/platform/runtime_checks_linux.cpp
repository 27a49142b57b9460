// SPDX-License-Identifier: GPL-3.0-or-later
#include "files.h"
#include "runtime_checks.h"

#include <QDir>
#include <QFileInfo>

namespace corvel::platform {

namespace {

// ld.so.conf may include other files by pattern; a loop of includes ends at this depth.
constexpr int MaxIncludeDepth = 4;

// The file is read before the depth is checked; a missing or unreadable file, or one beyond depth
// 4, adds nothing.
void addConfiguredFolders(const QString& configFile, int depth, QStringList& folders) {
    const auto lines = readTextLines(configFile);
    if (!lines || depth > MaxIncludeDepth)
        return;
    for (QString line : *lines) {
        // A '#' anywhere starts a comment.
        if (const qsizetype hash = line.indexOf(u'#'); hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // Every other non-empty line is a folder, kept in file order.
        if (!line.startsWith(QStringLiteral("include "))) {
            folders << line;
            continue;
        }
        const QFileInfo pattern(
            QDir(QFileInfo(configFile).absolutePath()).absoluteFilePath(line.mid(8).trimmed()));
        const QDir folder = pattern.dir();
        // Matching files are read in name order, each one level deeper.
        for (const QString& name : folder.entryList({pattern.fileName()}, QDir::Files, QDir::Name))
            addConfiguredFolders(folder.filePath(name), depth + 1, folders);
    }
}

} // namespace

QStringList librarySearchFolders() {
    QStringList folders =
        environmentValue(QStringLiteral("LD_LIBRARY_PATH")).split(u':', Qt::SkipEmptyParts);
    addConfiguredFolders(QStringLiteral("/etc/ld.so.conf"), 0, folders);
    // Standard folders come last; a repeat of an earlier folder does no harm to a lookup.
    folders << QStringLiteral("/lib") << QStringLiteral("/usr/lib") << QStringLiteral("/lib64")
            << QStringLiteral("/usr/lib64");
    return folders;
}

bool sharedLibraryFound(const QString& fileName, const QStringList& folders) {
    for (const QString& folder : folders) {
        // The first folder holding the file ends the search.
        if (QFileInfo(QDir(folder).filePath(fileName)).isFile())
            return true;
    }
    return false;
}

} // namespace corvel::platform
