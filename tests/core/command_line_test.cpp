// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/command_line.h"
#include "corvel_version.h"

#include <csignal>
#include <gtest/gtest.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using namespace corvel;

namespace {

QStringList arguments(std::initializer_list<const char*> given) {
    // The program name goes first, as the first argument of a real command line, and the parser
    // skips it.
    QStringList list{QStringLiteral("corvel")};
    for (const char* argument : given)
        list << QString::fromUtf8(argument);
    return list;
}

TEST(CommandLine, RunsWithAnImageMadeAbsoluteAndTheStartFolderAsGiven) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The image must exist, because a missing image is rejected as not a file.
    QFile(folder.filePath(QStringLiteral("disk.img"))).open(QIODevice::WriteOnly);

    CommandLine plain = parseCommandLine(arguments({}), folder.path());
    EXPECT_EQ(plain.action, CommandLine::Action::Run);
    EXPECT_TRUE(plain.imagePath.isEmpty());
    EXPECT_TRUE(plain.startFolder.isEmpty());

    // The image name is resolved against the given folder, while the start folder is kept as
    // typed.
    const CommandLine full =
        parseCommandLine(arguments({"--start-folder", "Corvel", "disk.img"}), folder.path());
    EXPECT_EQ(full.action, CommandLine::Action::Run);
    EXPECT_EQ(full.imagePath, folder.filePath(QStringLiteral("disk.img")));
    EXPECT_EQ(full.startFolder, QStringLiteral("Corvel"));

    // A file manager passes an absolute path; "--" lets a name start with a dash.
    QFile(folder.filePath(QStringLiteral("-odd.img"))).open(QIODevice::WriteOnly);
    const CommandLine dashed = parseCommandLine({QStringLiteral("corvel"), QStringLiteral("--"),
                                                 folder.filePath(QStringLiteral("-odd.img"))},
                                                QStringLiteral("/"));
    EXPECT_EQ(dashed.imagePath, folder.filePath(QStringLiteral("-odd.img")));
}

TEST(CommandLine, HelpVersionAndMistakesExitWithTheirTexts) {
    struct Case {
        QStringList given;
        int exitCode;
        const char* inOutput;
        const char* inError;
    };
    const QString version = QStringLiteral("corvel ") + QStringLiteral(CORVEL_VERSION) + u'\n';
    // An empty expected text always matches, so each case checks only the stream it names. The
    // exit-code check after the loop covers the other stream.
    const Case cases[] = {
        {arguments({"--help"}), 0, "Usage: corvel [options] [IMAGE]", ""},
        {arguments({"-h", "--start-folder", "x"}), 0, "--start-folder <DIR>", ""},
        {arguments({"--version"}), 0, "corvel " CORVEL_VERSION, ""},
        {arguments({"--bogus"}), 2, "", "Unknown option 'bogus'"},
        {arguments({"--start-folder"}), 2, "", "Missing value after '--start-folder'"},
        {arguments({"a.img", "b.img"}), 2, "", "only one disk image"},
        {arguments({"/no/such/disk.img"}), 2, "", "/no/such/disk.img is not a file"},
    };
    for (const Case& c : cases) {
        const CommandLine outcome = parseCommandLine(c.given, QStringLiteral("/"));
        const std::string name = c.given.join(u' ').toStdString();
        EXPECT_EQ(outcome.action, CommandLine::Action::Exit) << name;
        EXPECT_EQ(outcome.exitCode, c.exitCode) << name;
        EXPECT_TRUE(outcome.standardOutput.contains(QString::fromUtf8(c.inOutput))) << name;
        EXPECT_TRUE(outcome.standardError.contains(QString::fromUtf8(c.inError))) << name;
        // A success must print nothing to standard error. A mistake must print nothing to standard
        // output and must repeat the usage on standard error.
        if (c.exitCode == 0)
            EXPECT_TRUE(outcome.standardError.isEmpty()) << name;
        else
            EXPECT_TRUE(outcome.standardOutput.isEmpty() &&
                        outcome.standardError.contains(QStringLiteral("Usage: corvel")))
                << name;
    }
    // The version output is compared whole: name, version and one newline, with nothing else.
    EXPECT_EQ(parseCommandLine(arguments({"--version"}), QStringLiteral("/")).standardOutput,
              version);
}

// The program itself, in an empty home that is also its current folder.
class CorvelProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        // HOME points at the empty folder, and an inherited CORVEL_START_FOLDER is removed so the
        // outer environment cannot steer where the program writes.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.remove(QStringLiteral("CORVEL_START_FOLDER"));
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(m_home.path());
    }
    void TearDown() override {
        // A program still running after a failed check is killed, so it does not outlive the test.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    void setEnvironment(const QString& name, const QString& value) {
        QProcessEnvironment environment = m_process.processEnvironment();
        environment.insert(name, value);
        m_process.setProcessEnvironment(environment);
    }
    // Every file and folder below the home, relative to it.
    QStringList homeContents() const {
        QStringList found;
        // Hidden entries are included, so dot-files and dot-folders the program might create are
        // counted too.
        QDirIterator it(m_home.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(m_home.path()).relativeFilePath(it.next());
        return found;
    }
    // Returns -1 when the program does not finish within 60 seconds and -2 when it crashes.
    // Otherwise it returns its exit code.
    int run(const QStringList& given) {
        m_process.start(QStringLiteral(CORVEL_PROGRAM_PATH), given);
        if (!m_process.waitForFinished(60000))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }

    QTemporaryDir m_home;
    QProcess m_process;
};

// No display is reachable: a program that made its window (or even its application object)
// would fail instead of printing.
TEST_F(CorvelProcess, HelpAndVersionNeedNoWindowAndLeaveNothingBehind) {
    // The xcb platform with a display name that cannot be reached makes any attempt to connect
    // fail.
    setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    setEnvironment(QStringLiteral("DISPLAY"), QStringLiteral(":nowhere"));
    const std::pair<QStringList, QString> cases[] = {
        {{QStringLiteral("--start-folder"), QStringLiteral("made"), QStringLiteral("--help")},
         QStringLiteral("Usage: corvel")},
        {{QStringLiteral("--version")}, QStringLiteral("corvel ") + QStringLiteral(CORVEL_VERSION)},
    };
    for (const auto& [given, expected] : cases) {
        EXPECT_EQ(run(given), 0) << m_process.readAllStandardError().toStdString();
        EXPECT_TRUE(QString::fromLocal8Bit(m_process.readAllStandardOutput()).startsWith(expected));
        EXPECT_EQ(homeContents(), QStringList()) << given.join(u' ').toStdString();
    }
    // An unknown option exits with 2, prints only to standard error, and creates nothing.
    EXPECT_EQ(run({QStringLiteral("--frobnicate")}), 2);
    EXPECT_TRUE(m_process.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(m_process.readAllStandardError().contains("Usage: corvel"));
    EXPECT_EQ(homeContents(), QStringList());
}

// As the desktop entry starts it: the start folder from the option (taken from the home
// folder), a relative IMAGE from the folder it was started in. The session's close request
// while the about box is open ends it with the settings saved, naming that image.
TEST_F(CorvelProcess, StartFolderOptionAndImageReachTheSavedSettings) {
    // The offscreen platform lets the window open with no display.
    setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The environment names another folder. The later check that it was never made shows the
    // option taking precedence.
    setEnvironment(QStringLiteral("CORVEL_START_FOLDER"), QStringLiteral("Ignored"));
    QDir(m_home.path()).mkpath(QStringLiteral("images"));
    QFile(m_home.filePath(QStringLiteral("images/my.img"))).open(QIODevice::WriteOnly);
    // Run from the images folder, so the relative my.img resolves there, while the expected start
    // folder lies in the home.
    m_process.setWorkingDirectory(m_home.filePath(QStringLiteral("images")));
    m_process.start(
        QStringLiteral(CORVEL_PROGRAM_PATH),
        {QStringLiteral("--start-folder"), QStringLiteral("Corvel"), QStringLiteral("my.img")});
    ASSERT_TRUE(m_process.waitForStarted(10000));
    const QString startFolder = m_home.filePath(QStringLiteral("Corvel"));
    const QDeadlineTimer deadline(60000);
    // waitForFinished(50) serves as a short wait that also notices an early exit. Polling ends
    // when the start folder appears, the program stops, or a minute passes.
    while (!QDir(startFolder).exists() && !deadline.hasExpired() &&
           m_process.state() == QProcess::Running)
        m_process.waitForFinished(50);
    ASSERT_TRUE(QDir(startFolder).exists()) << m_process.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    ASSERT_TRUE(m_process.waitForFinished(60000));
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0) << m_process.readAllStandardError().toStdString();
    EXPECT_FALSE(QDir(m_home.filePath(QStringLiteral("Ignored"))).exists());
    // The settings are read from the start folder, and the image must be stored there by its
    // absolute path.
    QFile settings(startFolder + QStringLiteral("/zelt.cfg"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(settings.readAll());
    EXPECT_TRUE(saved.contains(QStringLiteral("hdffile=\"") +
                               m_home.filePath(QStringLiteral("images/my.img")) + u'"'))
        << saved.toStdString();
}

} // namespace
