// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QString>
#include <QStringList>

namespace corvel::platform {

// What actually gets started for a program name and its arguments. The text editor and .NET
// executables are stand-ins for programs this system does not have; everything else runs as
// named, with the arguments unchanged, one argv element each.
struct ResolvedProgram {
    QString program;
    QStringList arguments;
    // Set when no outside editor is configured: the built-in editor opens this file instead of
    // a process being started.
    std::optional<QString> editFile;
};

ResolvedProgram resolveProgram(const QString& program, const QStringList& arguments);

// The user's own command, run by the command interpreter with the disk image's path as its
// one positional parameter ("$1", appended to the command's text), so nothing in the path is
// ever read as shell code. An empty command opens the image with the desktop's program.
ResolvedProgram customCommandProgram(const QString& command, const QString& imagePath);

// Opens folder + name with the desktop's program for its type, without waiting. The file's path
// reaches the opener as one argument and never passes through a shell.
bool openWithAssociatedProgram(const QString& folder, const QString& name);

// Why a program named by its path could not be started, or nothing when it can be.
std::optional<QString> programStartProblem(const QString& program);

} // namespace corvel::platform
