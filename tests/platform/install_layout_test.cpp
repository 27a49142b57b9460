// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/install_layout.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvel::platform;

namespace {

// Makes any missing parent folders first: `section(u'/', 0, -2)` drops the last part, so
// ".../libexec/corvel/corvel-imagetool" gives ".../libexec/corvel". The ASSERT only ends this
// helper, not the calling test.
void placeFile(const QString& path, bool executable) {
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    // The permissions are set outright rather than added to what the umask gave, so a file placed
    // with `executable` false surely lacks the owner's execute bit.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    file.setPermissions(permissions);
}

// The tool beside the program (installed in bin/, or a build tree) wins over a copy an older
// installation left in libexec/corvel/; a file that cannot run is no tool.
TEST(BundledImageTool, TheOneBesideTheProgramFirstThenAnOlderInstallationsCopy) {
    struct Case {
        const char* name;
        bool older;
        bool beside;
        bool executable;
        const char* expected; // relative to the prefix, "" for none
    } cases[] = {
        {"installed or built", false, true, true, "bin/corvel-imagetool"},
        {"older installation", true, false, true, "libexec/corvel/corvel-imagetool"},
        {"stale copy left by an older installation", true, true, true, "bin/corvel-imagetool"},
        {"neither", false, false, true, ""},
        {"not executable", true, true, false, ""},
    };
    // Each case gets a fresh temporary prefix, so a file placed for one case cannot change the
    // answer for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir prefix;
        const QString root = prefix.path() + u'/';
        // bin/ always exists, even when no tool is placed there, because it is the folder handed
        // to the lookup as the program's own.
        QDir().mkpath(root + QStringLiteral("bin"));
        if (c.older)
            placeFile(root + QStringLiteral("libexec/corvel/corvel-imagetool"), c.executable);
        if (c.beside)
            placeFile(root + QStringLiteral("bin/corvel-imagetool"), c.executable);
        // An empty expected text stands for "no tool" and becomes a null QString. For example, the
        // "neither" case must return QString(), not the bin path.
        const QString expected = *c.expected ? root + QString::fromLatin1(c.expected) : QString();
        EXPECT_EQ(bundledImageToolPath(root + QStringLiteral("bin")), expected);
    }
}

// The cases show the rules. An empty value gives an empty path and no error. A relative value is
// joined to the home folder, with slashes at either end dropped, so "work/next/" under
// "/home/ann/" gives "/home/ann/work/next". An absolute value ignores the home folder. A relative
// value with an empty or relative home folder is an error.
TEST(StartFolder, NamedFolderIsTakenFromTheHomeFolderUnlessAbsolute) {
    struct Case {
        const char* value;
        const char* home;
        const char* path;
        bool error;
    } cases[] = {
        {"", "/home/ann", "", false},
        {"Corvel", "/home/ann", "/home/ann/Corvel", false},
        {"work/next/", "/home/ann/", "/home/ann/work/next", false},
        {"/srv/corvel", "/home/ann", "/srv/corvel", false},
        {"Corvel", "", "", true},
        {"Corvel", "relative", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const StartFolder named =
            namedStartFolder(QString::fromLatin1(c.value), QString::fromLatin1(c.home));
        EXPECT_EQ(named.path, QString::fromLatin1(c.path));
        // Only whether error text is present is checked, not its wording.
        EXPECT_EQ(!named.error.isEmpty(), c.error);
    }
}

TEST(StartFolder, IsCreatedAndBecomesTheWorkingFolder) {
    QTemporaryDir home;
    // The working folder and HOME belong to the whole test process, so both are saved here and
    // restored at the end.
    const QString previous = QDir::currentPath();
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("CORVEL_START_FOLDER", "Corvel");
    // enterStartFolder returns an empty string on success and error text on failure. Here it
    // creates "Corvel" under the temporary home folder and moves into it.
    EXPECT_EQ(enterStartFolder(), QString());
    EXPECT_EQ(QDir::currentPath(), home.path() + QStringLiteral("/Corvel"));

    // A folder that cannot be made is reported, and the working folder stays.
    qputenv("CORVEL_START_FOLDER", "/proc/corvel-cannot-be-here");
    // A folder under /proc cannot be created, so error text comes back. The working folder must
    // stay the one entered above.
    EXPECT_NE(enterStartFolder(), QString());
    EXPECT_EQ(QDir::currentPath(), home.path() + QStringLiteral("/Corvel"));

    qunsetenv("CORVEL_START_FOLDER");
    // With the variable unset there is nothing to enter. The call succeeds and leaves the working
    // folder where it was.
    EXPECT_EQ(enterStartFolder(), QString());
    EXPECT_EQ(QDir::currentPath(), home.path() + QStringLiteral("/Corvel"));
    QDir::setCurrent(previous);
    qputenv("HOME", oldHome);
}

} // namespace
