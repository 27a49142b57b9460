// SPDX-License-Identifier: GPL-3.0-or-later
#include "files.h"
#include "install_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace corvel::platform {

namespace {

const QString kToolName = QStringLiteral("corvel-imagetool");

bool isProgramFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

QString bundledImageToolPath(const QString& programFolder) {
    const QDir folder(programFolder);
    // Installed or built, the tool sits beside the program. Installations made before it moved
    // to bin/ kept it in PREFIX/libexec/corvel/; that copy is only the fallback, so a stale one
    // left there never shadows the tool installed with this program.
    const QString candidates[] = {
        folder.filePath(kToolName),
        folder.filePath(QStringLiteral("../libexec/corvel/") + kToolName),
    };
    for (const QString& candidate : candidates) {
        if (isProgramFile(candidate))
            return QFileInfo(candidate).absoluteFilePath();
    }
    return {};
}

QString bundledImageToolPath() {
    return bundledImageToolPath(QCoreApplication::applicationDirPath());
}

StartFolder namedStartFolder(const QString& variableValue, const QString& homeFolder) {
    if (variableValue.isEmpty())
        return {};
    if (QDir::isAbsolutePath(variableValue))
        return {QDir::cleanPath(variableValue), {}};
    if (homeFolder.isEmpty() || !QDir::isAbsolutePath(homeFolder))
        return {{},
                QStringLiteral("the home folder is unknown, so ") + variableValue +
                    QStringLiteral(" cannot be placed in it")};
    return {QDir::cleanPath(homeFolder + u'/' + variableValue), {}};
}

QString enterStartFolder(const QString& optionValue) {
    const QString value = optionValue.isEmpty()
                              ? environmentValue(QStringLiteral("CORVEL_START_FOLDER"))
                              : optionValue;
    const StartFolder named = namedStartFolder(value, environmentValue(QStringLiteral("HOME")));
    if (!named.error.isEmpty())
        return named.error;
    if (named.path.isEmpty())
        return {};
    if (!QDir().mkpath(named.path))
        return QStringLiteral("cannot create the folder ") + named.path;
    if (!setWorkingDirectory(named.path))
        return QStringLiteral("cannot work in the folder ") + named.path;
    return {};
}

} // namespace corvel::platform
