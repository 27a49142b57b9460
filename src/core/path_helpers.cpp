// SPDX-License-Identifier: GPL-3.0-or-later
#include "path_helpers.h"

#include <QDir>

namespace corvel {

// "/" separates image paths everywhere; PC paths use the system's own separator as well. Where
// that is "/" too, a backslash is an ordinary character of a file name.
static bool isSeparator(QChar c) {
    return c == u'/' || c == QDir::separator();
}

// Where the system's separator is a backslash, "|" cannot be part of a name and ends a folder
// search; elsewhere it is an ordinary character, like the backslash.
static qsizetype folderSearchEnd(const QString& path, qsizetype start) {
    const qsizetype bar = QDir::separator() == u'\\' ? path.indexOf(u'|', start) : -1;
    return bar < 0 ? path.size() : bar;
}

static qsizetype skipLeadingQuote(const QString& path) {
    return path.startsWith(u'"') ? 1 : 0;
}

QString folderPart(const QString& path) {
    const qsizetype start = skipLeadingQuote(path);
    const qsizetype end = folderSearchEnd(path, start);
    qsizetype lastSeparator = -1;
    for (qsizetype i = start; i < end; ++i) {
        if (isSeparator(path[i]))
            lastSeparator = i;
    }
    if (lastSeparator < 0)
        return {};
    return path.mid(start, lastSeparator - start + 1);
}

QString filePart(const QString& path) {
    qsizetype start = skipLeadingQuote(path);
    for (qsizetype i = path.size() - 1; i >= start; --i) {
        if (isSeparator(path[i])) {
            start = i + 1;
            break;
        }
    }
    qsizetype end = path.indexOf(u'"', start);
    if (end < 0)
        end = path.size();
    return path.mid(start, end - start);
}

QString extensionPart(const QString& path) {
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path[i];
        if (c == u' ' || isSeparator(c))
            return {};
        if (c == u'.') {
            if (i == 0 || isSeparator(path[i - 1]))
                return {};
            qsizetype end = path.indexOf(u'"', i + 1);
            if (end < 0)
                end = path.size();
            return path.mid(i + 1, end - i - 1);
        }
    }
    return {};
}

bool isPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'"' ||
            c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace corvel
