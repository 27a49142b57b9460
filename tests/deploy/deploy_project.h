// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace corvel::test {

// A scratch project folder: files are made with their parent folders on demand.
class ScratchProject final {
public:
    // An empty name gives the temporary folder itself; any other name is joined beneath it.
    QString path(const QString& relative = QString()) const {
        return relative.isEmpty() ? m_dir.path() : m_dir.filePath(relative);
    }
    // Parent folders are made first, so nested names such as "a/b/f.txt" work; if the open fails
    // nothing is written, but the path is still returned.
    QString file(const QString& relative, const QByteArray& content = "x") const {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile out(full);
        if (out.open(QIODevice::WriteOnly))
            out.write(content);
        return full;
    }
    QString folder(const QString& relative) const {
        QDir().mkpath(path(relative));
        return path(relative);
    }

private:
    // QTemporaryDir deletes the folder and everything in it when the project is destroyed.
    QTemporaryDir m_dir;
};

} // namespace corvel::test
