// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace corvel {

// Path helpers shared by the image browser, the file operations and the launcher. "/" and the
// system's own separator end a folder.
QString folderPart(const QString& path);
QString filePart(const QString& path);
QString extensionPart(const QString& path);

// True for a name that can only mean a file in the folder it is joined to: not empty, not "."
// or "..", and free of separators ("/", "\\"), ":", double quotes and control characters.
bool isPlainFileName(const QString& name);

} // namespace corvel
