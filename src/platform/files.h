// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/result.h"

#include <optional>
#include <QString>
#include <QStringList>

namespace corvel::platform {

enum class PathKind { Missing, File, Folder };

// A folder path in native form, ending with the separator.
QString asFolderPath(const QString& path);
// The process's working directory in native form, ending with the separator.
QString workingDirectory();
// The root folders of the mounted volumes, which stand for the drives of the PC.
QStringList mountedVolumeFolders();
bool setWorkingDirectory(const QString& path);
QString environmentValue(const QString& name);
PathKind pathKind(const QString& path);
bool makeFolder(const QString& path);
bool deleteFile(const QString& path);

// The path without one pair of double quotes around it, as a stored path may carry them; a
// quote on one side only is part of the name and stays.
QString withoutEnclosingQuotes(const QString& path);
// Archives of Windows programs ship names in any letter case ("CSpect.exe" for "cspect.exe"):
// the path itself when something is there, else the one file in its folder whose name differs
// from it in letter case only, else nothing.
std::optional<QString> fileIgnoringCase(const QString& path);

// Reads a text file as UTF-8 lines; a line ends at CR LF, a lone LF or a lone CR. A byte-order
// mark at the very start is skipped. NotFound when there is no such file, Io when it cannot be
// read.
Result<QStringList> readTextLines(const QString& path);
// Reads no more than maxBytes: the first line must end within them (or the file must), else
// std::nullopt as for a file that cannot be opened.
std::optional<QString> readFirstLine(const QString& path, qint64 maxBytes);

// Writes the lines as UTF-8 without a mark, each ended by CR LF, into a file beside the target
// that is then renamed onto it: a failed write leaves the old file whole and is an Io error.
Status writeTextLinesAtomically(const QString& path, const QStringList& lines);

} // namespace corvel::platform
