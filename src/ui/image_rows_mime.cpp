// SPDX-License-Identifier: GPL-3.0-or-later
#include "image_rows_mime.h"

#include "drop_paths.h"

namespace corvel {

namespace {
const QString UriListType = QStringLiteral("text/uri-list");
}

ImageRowsMimeData::ImageRowsMimeData(Fetch fetch) : m_fetch(std::move(fetch)) {}

QStringList ImageRowsMimeData::formats() const {
    return {QString::fromLatin1(ImageRowsMimeType), UriListType};
}

QList<QUrl> ImageRowsMimeData::fetchedUrls() const {
    if (!m_fetched) {
        // Set first: the fetch waits in the event loop, where the drop target may ask again.
        m_fetched = true;
        for (const QString& path : m_fetch())
            m_urls << QUrl::fromLocalFile(path);
    }
    return m_urls;
}

// Another program asks for the URLs as text (the X server hands them over as bytes); Qt's own
// readers ask for a list.
QVariant ImageRowsMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != UriListType)
        return mimeType == QString::fromLatin1(ImageRowsMimeType) ? QVariant(QByteArray())
                                                                  : QVariant();
    const QList<QUrl> urls = fetchedUrls();
    if (type.id() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QUrl& url : urls)
            list << url;
        return list;
    }
    QByteArray text;
    for (const QUrl& url : urls)
        text += url.toEncoded() + "\r\n";
    return text;
}

} // namespace corvel
