// SPDX-License-Identifier: GPL-3.0-or-later
#include "drop_paths.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace corvel {

// Accepts either file URLs from outside or the image-rows marker from this program's own list.
// Null mime data is refused.
bool acceptsFileDrop(const QMimeData* mime) {
    return mime != nullptr &&
           (mime->hasUrls() || mime->hasFormat(QString::fromLatin1(ImageRowsMimeType)));
}

bool acceptCopyDrop(QDropEvent* event) {
    if (!acceptsFileDrop(event->mimeData()))
        return false;
    // Forces the copy action, so a drop never moves the dragged files away from their source.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

QStringList droppedPaths(const QMimeData* mime) {
    QStringList paths;
    // Image rows carry URLs only for other programs: reading them would fetch the rows.
    if (mime == nullptr || mime->hasFormat(QString::fromLatin1(ImageRowsMimeType)))
        return paths;
    // URLs that are not local files are skipped, so a drop can give fewer paths than URLs.
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            paths << QDir::toNativeSeparators(url.toLocalFile());
    }
    return paths;
}

QMimeData* makeFileDragData(const QStringList& paths) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths) {
        if (!path.isEmpty())
            urls << QUrl::fromLocalFile(path);
    }
    // With no usable path, the drag still carries the image-rows marker. acceptsFileDrop accepts
    // it and droppedPaths turns it into an empty list.
    if (urls.isEmpty())
        mime->setData(QString::fromLatin1(ImageRowsMimeType), QByteArray());
    else
        mime->setUrls(urls);
    return mime;
}

} // namespace corvel
