// SPDX-License-Identifier: GPL-3.0-or-later
#include "endpoints.h"

#include "platform/files.h"
#include "platform/install_layout.h"

#include <QUrl>

namespace corvel {

namespace {

struct EndpointEntry {
    const char16_t* variable;
    const char16_t* fallback;
    QString Endpoints::*field;
};

// The one table of download addresses. The path of each default is the fixed part the servers
// are known to serve; only the host is ours to choose.
const EndpointEntry kTable[] = {
    {u"CORVEL_VERSION_URL", u"http://downloads.corvel.dev/files/cspectversion.txt",
     &Endpoints::versionUrl},
    {u"CORVEL_EMULATOR_BASE_URL", u"https://downloads.corvel.dev/raw/main/cspect/",
     &Endpoints::emulatorBase},
    {u"CORVEL_IMAGETOOL_URL", u"https://downloads.corvel.dev/raw/master/build/hdfmonkey.exe",
     &Endpoints::toolUrl},
    {u"CORVEL_IMAGE_BASE_URL", u"http://downloads.corvel.dev/cspect/", &Endpoints::imageBase},
};

// The image tool needs no server: the copy installed with Corvel, or built beside it, is
// "downloaded" from its file address. Only a program separated from its tool uses the server.
QString localToolUrl() {
    const QString path = platform::bundledImageToolPath();
    if (path.isEmpty())
        return {};
    return QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
}

} // namespace

Endpoints endpoints() {
    Endpoints result;
    for (const EndpointEntry& entry : kTable) {
        const QString given = platform::environmentValue(QString::fromUtf16(entry.variable));
        result.*entry.field = given.isEmpty() ? QString::fromUtf16(entry.fallback) : given;
    }
    if (platform::environmentValue(QStringLiteral("CORVEL_IMAGETOOL_URL")).isEmpty()) {
        const QString local = localToolUrl();
        if (!local.isEmpty())
            result.toolUrl = local;
    }
    return result;
}

bool isConfiguredFileAddress(const QString& url) {
    return url.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive) &&
           url == endpoints().toolUrl;
}

} // namespace corvel
