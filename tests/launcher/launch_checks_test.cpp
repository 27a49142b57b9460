// SPDX-License-Identifier: GPL-3.0-or-later
#include "launch_fixture.h"
#include "launcher/launch_checks.h"
#include "platform/dialogs.h"
#include "platform/runtime_checks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvel;

namespace {

// Sets an environment variable for the life of the object and puts the old value back.
class ScopedEnvironment final {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name), m_old(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_old;
    bool m_wasSet;
};

class LaunchChecks : public test::LaunchFixture {
protected:
    bool emulatorStarted() { return !recordedArgs(QString::fromLatin1(EmulatorRecord)).isEmpty(); }
    QStringList openAlWarnings() const { return logLines().filter(QStringLiteral("libopenal1")); }
};

TEST_F(LaunchChecks, WithoutMonoTheUserIsToldWhichPackageToInstallAndNothingStarts) {
    QTemporaryDir emptyPath;
    const ScopedEnvironment path("PATH", emptyPath.path().toUtf8());
    platform::dialogs().clearShown();
    clickButton(ControlId::LaunchButton);
    const QString expected =
        QStringLiteral("CSpect is a .NET program and mono is not installed: install the package "
                       "mono-runtime (sudo apt install mono-runtime)");
    EXPECT_EQ(logLines().filter(QStringLiteral("mono")), QStringList{expected});
    const auto& shown = platform::dialogs().shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, platform::DialogKind::Message);
    EXPECT_EQ(shown[0].text, expected);
    EXPECT_TRUE(launchLines().isEmpty());
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(startFolder() + QString::fromLatin1(EmulatorRecord)));
}

// The emulator runs without its sound library but shows nothing, so the user is warned; where
// the loader finds the library there is no warning.
TEST(SoundLibraryCheck, WarnsOnlyWhenNoLoaderFolderHoldsTheLibrary) {
    QTemporaryDir empty;
    QTemporaryDir libraries;
    QFile library(libraries.filePath(QStringLiteral("libopenal.so.1")));
    ASSERT_TRUE(library.open(QIODevice::WriteOnly));
    EXPECT_EQ(missingSoundLibraryWarning({empty.path()}),
              QStringLiteral("Warning: no OpenAL library (libopenal.so.1) was found, so CSpect "
                             "will show a black screen: install the package libopenal1"));
    EXPECT_EQ(missingSoundLibraryWarning({empty.path(), libraries.path()}), std::nullopt);
}

// The launch itself: the warning, when due, comes before the start, and the start happens.
TEST_F(LaunchChecks, TheSoundLibraryWarningStandsBeforeTheStartItDoesNotPrevent) {
    const bool installed = platform::sharedLibraryFound(QStringLiteral("libopenal.so.1"),
                                                        platform::librarySearchFolders());
    clickButton(ControlId::LaunchButton);
    EXPECT_TRUE(emulatorStarted());
    const QStringList log = logLines();
    ASSERT_EQ(openAlWarnings().size(), installed ? 0 : 1);
    if (!installed) {
        EXPECT_LT(log.indexOf(openAlWarnings()[0]), log.indexOf(launchLines().last()));
    }

    // A library the loader finds through LD_LIBRARY_PATH counts as well.
    const qsizetype warningsBefore = openAlWarnings().size();
    removeRecord(QString::fromLatin1(EmulatorRecord));
    QTemporaryDir libraries;
    QFile library(libraries.filePath(QStringLiteral("libopenal.so.1")));
    ASSERT_TRUE(library.open(QIODevice::WriteOnly));
    const ScopedEnvironment path("LD_LIBRARY_PATH", libraries.path().toUtf8());
    clickButton(ControlId::LaunchButton);
    EXPECT_TRUE(emulatorStarted());
    EXPECT_EQ(openAlWarnings().size(), warningsBefore);
}

} // namespace
