// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime_checks.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvel::platform;

namespace {

// The file is closed, and its bytes written, when the QFile goes out of scope.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Folder b holds a regular file with the wanted name. Folder a holds only a folder named like a
// library, which must not count as a library.
TEST(RuntimeChecks, ALibraryIsFoundInTheLoadersFoldersOnly) {
    QTemporaryDir a;
    QTemporaryDir b;
    writeFile(b.filePath(QStringLiteral("libopenal.so.1")), "");
    QDir(a.path()).mkdir(QStringLiteral("libnot.so.1"));
    const QString name = QStringLiteral("libopenal.so.1");
    EXPECT_TRUE(sharedLibraryFound(name, {a.path(), b.path()}));
    EXPECT_FALSE(sharedLibraryFound(name, {a.path()}));
    EXPECT_FALSE(sharedLibraryFound(QStringLiteral("libnot.so.1"), {a.path()}));

    // isNull tells an unset variable from one set to an empty value, so the restore below brings
    // back exactly the earlier state.
    const QByteArray saved = qgetenv("LD_LIBRARY_PATH");
    qputenv("LD_LIBRARY_PATH", (a.path() + u':' + b.path()).toUtf8());
    // The folders are read while the variable names a and b, and before it is restored.
    const QStringList folders = librarySearchFolders();
    if (saved.isNull())
        qunsetenv("LD_LIBRARY_PATH");
    else
        qputenv("LD_LIBRARY_PATH", saved);
    // The two folders from the variable come first and in their order, then at least the system
    // folders, among them /usr/lib.
    ASSERT_GE(folders.size(), 4);
    EXPECT_EQ(folders.mid(0, 2), (QStringList{a.path(), b.path()}));
    EXPECT_TRUE(folders.contains(QStringLiteral("/usr/lib")));
}

TEST(RuntimeChecks, OnlyAWindowsExecutableNeedsTheDotNetRuntime) {
    QTemporaryDir dir;
    // The four bytes begin with the "MZ" mark of Windows executables.
    writeFile(dir.filePath(QStringLiteral("CSpect.exe")), QByteArray("MZ\x90\0", 4));
    writeFile(dir.filePath(QStringLiteral("tool")), "#!/bin/sh\n");
    // The file is found under a name that differs only in case, and one pair of enclosing quotes
    // is accepted. A shell script, a missing file and a bare name with no folder are all refused.
    EXPECT_TRUE(isDotNetProgram(dir.filePath(QStringLiteral("cspect.exe"))));
    EXPECT_TRUE(isDotNetProgram(u'"' + dir.filePath(QStringLiteral("CSpect.exe")) + u'"'));
    EXPECT_FALSE(isDotNetProgram(dir.filePath(QStringLiteral("tool"))));
    EXPECT_FALSE(isDotNetProgram(dir.filePath(QStringLiteral("missing.exe"))));
    EXPECT_FALSE(isDotNetProgram(QStringLiteral("CSpect.exe")));
}

} // namespace
