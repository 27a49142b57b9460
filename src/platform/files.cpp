// SPDX-License-Identifier: GPL-3.0-or-later
#include "files.h"

#include <algorithm>
#include <cstdlib>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

namespace corvel::platform {

QString asFolderPath(const QString& path) {
    // Converts to native separators and makes sure there is exactly one trailing separator: on
    // Linux "/home/a" becomes "/home/a/", while "/" stays "/".
    QString folder = QDir::toNativeSeparators(path);
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder;
}

QString workingDirectory() {
    return asFolderPath(QDir::currentPath());
}

QStringList mountedVolumeFolders() {
    QStringList folders;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Volumes that are not valid or not ready are left out of the list.
        if (volume.isValid() && volume.isReady())
            folders << asFolderPath(volume.rootPath());
    }
    return folders;
}

bool setWorkingDirectory(const QString& path) {
    return QDir::setCurrent(path);
}

QString environmentValue(const QString& name) {
    return QString::fromLocal8Bit(qgetenv(name.toLocal8Bit().constData()));
}

PathKind pathKind(const QString& path) {
    // An empty path counts as Missing without asking the file system; anything that exists and is
    // not a folder counts as File.
    if (path.isEmpty())
        return PathKind::Missing;
    const QFileInfo info(path);
    if (!info.exists())
        return PathKind::Missing;
    return info.isDir() ? PathKind::Folder : PathKind::File;
}

bool makeFolder(const QString& path) {
    return QDir().mkpath(path);
}

bool deleteFile(const QString& path) {
    return QFile::remove(path);
}

// Splits on CR, LF or CRLF, with CRLF counting as one break: "a\r\nb\n" gives ["a", "b"], and
// "a\n\nb" gives ["a", "", "b"].
static QStringList splitLines(const QString& text) {
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines << current;
            current.clear();
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            current += c;
        }
    }
    // Only a non-empty tail is added, so a final line break does not create an empty last line.
    if (!current.isEmpty())
        lines << current;
    return lines;
}

QString withoutEnclosingQuotes(const QString& path) {
    // Quotes are removed only as a pair at both ends; a lone "\"" and any inner quotes are left as
    // they are.
    const bool enclosed = path.size() >= 2 && path.startsWith(u'"') && path.endsWith(u'"');
    return enclosed ? path.mid(1, path.size() - 2) : path;
}

std::optional<QString> fileIgnoringCase(const QString& path) {
    // The exact path is tried first. Otherwise the first file in the same folder whose name
    // matches case-insensitively is returned, hidden and system files included. Only the file name
    // is matched this way; the folder part must already be exact.
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (info.exists())
        return path;
    const QDir folder = info.dir();
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (name.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return folder.filePath(name);
    return std::nullopt;
}

Result<QStringList> readTextLines(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return makeError(ErrorKind::NotFound, path + QStringLiteral(" does not exist"));
    if (!file.open(QIODevice::ReadOnly))
        return makeError(ErrorKind::Io,
                         path + QStringLiteral(" cannot be read: ") + file.errorString());
    QByteArray bytes = file.readAll();
    // A UTF-8 byte order mark at the start is dropped before decoding.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return splitLines(QString::fromUtf8(bytes));
}

std::optional<QString> readFirstLine(const QString& path, qint64 maxBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most maxBytes are read. If they hold no line end and the file goes on past them, the line
    // is too long and nullopt is returned: with maxBytes 10, a 20-byte line with no break gives
    // nullopt, while a 6-byte file with no break gives all 6 bytes.
    QByteArray bytes = file.read(maxBytes);
    const auto lineEnd =
        std::find_if(bytes.cbegin(), bytes.cend(), [](char c) { return c == '\r' || c == '\n'; });
    const qsizetype end = lineEnd == bytes.cend() ? -1 : lineEnd - bytes.cbegin();
    if (end < 0 && !file.atEnd())
        return std::nullopt;
    if (end >= 0)
        bytes.truncate(end);
    // The byte order mark is removed after the cut, so its three bytes count toward maxBytes.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

Status writeTextLinesAtomically(const QString& path, const QStringList& lines) {
    QSaveFile file(path);
    const auto failed = [&file, &path] {
        // The message is built before cancelWriting, so errorString still describes the failure;
        // cancelling leaves any existing file at path untouched.
        const Error error = makeError(ErrorKind::Io, path + QStringLiteral(" cannot be written: ") +
                                                         file.errorString());
        file.cancelWriting();
        return error;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    for (const QString& line : lines) {
        // Every line, the last included, ends with CRLF, and the text is written as UTF-8 without
        // a byte order mark.
        const QByteArray bytes = line.toUtf8() + "\r\n";
        if (file.write(bytes) != bytes.size())
            return failed();
    }
    // The lines sit in QSaveFile's buffer until here, and its commit does not notice a failed
    // final write: it would rename a cut-short file onto the old one. Flush first and give up.
    if (!file.flush() || !file.commit())
        return failed();
    return succeeded();
}

} // namespace corvel::platform
