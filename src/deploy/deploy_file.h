// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "name_patterns.h"

#include <optional>
#include <QList>
#include <QString>
#include <QStringList>

namespace corvel {

// The name a project folder gives its deploy file.
inline constexpr const char* DeployFileName = "corvel.deploy";

// One "copy = SOURCE -> FOLDER" line. PC paths are absolute and clean; the image folder starts
// with "/" and has no trailing "/" (the root is "/").
struct DeployCopy {
    QString source;
    // A folder written with a trailing "/": its contents go into the image folder, not the
    // folder itself.
    bool contentsOnly = false;
    bool sourceIsFolder = false;
    QString imageFolder;
    int line = 0;
};

// A parsed deploy file. Every PC path is absolute, taken relative to the file's folder.
struct DeployFile {
    QString path;
    QString folder;
    QList<DeployCopy> copies;
    NamePatterns skip;
    std::optional<QString> boot;
    std::optional<QString> run;
    // Extra emulator arguments, one element each; a "-map=" file is already absolute.
    QStringList options;
    std::optional<QString> image;
};

struct DeployParse {
    DeployFile file;
    // One text per faulty line, each naming the file and the line; empty when the file is good.
    QStringList errors;

    bool ok() const { return errors.isEmpty(); }
};

// Reads and checks a deploy file. A file with any error is to be refused as a whole.
DeployParse readDeployFile(const QString& path);
// The same for lines already read, as if they came from a file at path.
DeployParse parseDeployLines(const QString& path, const QStringList& lines);

// The deploy file in folder or the nearest of its parents, if there is one.
std::optional<QString> findDeployFile(const QString& folder);

} // namespace corvel
