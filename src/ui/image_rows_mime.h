// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

namespace corvel {

// What a drag of image rows carries. Our own lists see only the marker format and read the image
// list's selection themselves; another program that asks for the files gets file URLs, and only
// then are the rows fetched from the image (once per drag), by the fetch given here, which
// returns the local paths it wrote. A program that merely looks at the offered formats, or drops
// elsewhere, costs no image tool run.
class ImageRowsMimeData final : public QMimeData {
    Q_OBJECT
public:
    using Fetch = std::function<QStringList()>;

    explicit ImageRowsMimeData(Fetch fetch);

    QStringList formats() const override;
    // Whether the rows have been fetched: a drop on our own lists never does.
    bool fetched() const { return m_fetched; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QList<QUrl> fetchedUrls() const;

    Fetch m_fetch;
    mutable bool m_fetched = false;
    mutable QList<QUrl> m_urls;
};

} // namespace corvel
