// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace corvel::platform {

// What a program needs of the system beyond itself, looked at before it is started so that a
// person hears which package to install instead of seeing a start fail.

// The package that provides the .NET runtime Windows programs are started through here.
inline constexpr const char* DotNetRuntimePackage = "mono-runtime";

// True when program (named by its path, any letter case of its file name) is a Windows .NET
// executable, which runs here only through the .NET runtime.
bool isDotNetProgram(const QString& program);
bool dotNetRuntimeInstalled();

// The folders the dynamic loader searches, in its order: LD_LIBRARY_PATH, the folders its
// configuration names, then the standard ones.
QStringList librarySearchFolders();
// True when a file of that name (e.g. "libopenal.so.1") stands in one of folders.
bool sharedLibraryFound(const QString& fileName, const QStringList& folders);

} // namespace corvel::platform
