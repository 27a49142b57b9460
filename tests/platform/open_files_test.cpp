// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/open_files.h"

#include <gtest/gtest.h>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using namespace corvel::platform;

namespace {

// The cases show how the name is taken. When a later argument ends in ".exe" in any case, the name
// is that argument's file name without folder or extension: "/home/u/cspect/CSpect.exe" gives
// "CSpect" and "Other.EXE" gives "Other". Otherwise the first argument's file name is used, so
// "/usr/bin/sleep" gives "sleep" and a lone "mono" gives "mono". No arguments give an empty name.
TEST(OpenFiles, ProgramsAreNamedAsPeopleKnowThem) {
    struct Case {
        QStringList arguments;
        const char* name;
    };
    const Case cases[] = {
        {{QStringLiteral("/usr/bin/mono"), QStringLiteral("--debug"),
          QStringLiteral("/home/u/cspect/CSpect.exe"), QStringLiteral("-zxnext")},
         "CSpect"},
        {{QStringLiteral("mono-sgen"), QStringLiteral("Other.EXE")}, "Other"},
        {{QStringLiteral("/usr/bin/sleep"), QStringLiteral("60")}, "sleep"},
        {{QStringLiteral("mono")}, "mono"},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(programNameFromArguments(c.arguments), QString::fromUtf8(c.name)) << c.name;
}

// A child that keeps file open on descriptor 3 while it sleeps; with ignoreTerm it also shrugs
// off the polite request to end (an ignored signal stays ignored across exec).
class Holder final {
public:
    // "sh" fills $0, so the file is $1. The first exec opens it for reading on descriptor 3. The
    // second exec replaces the shell with sleep, which keeps descriptor 3 and any ignored TERM, so
    // the holder is seen as "sleep".
    Holder(const QString& file, bool ignoreTerm) {
        const QString script = (ignoreTerm ? QStringLiteral("trap '' TERM; ") : QString()) +
                               QStringLiteral("exec 3<\"$1\"; exec sleep 60");
        m_process.start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), script, QStringLiteral("sh"), file});
        // The start result is not checked here. Tests instead wait until the file is seen held.
        m_process.waitForStarted(10000);
    }
    ~Holder() {
        // kill() sends SIGKILL, so the child never outlives the test, even when it has already
        // been ended.
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    qint64 pid() const { return m_process.processId(); }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

// Polls the condition every 20 ms for up to 20 seconds and returns false once the deadline passes.
// The condition is checked before the deadline, so a condition that holds on the first call
// returns true at once.
bool waitUntil(const std::function<bool()>& condition) {
    QDeadlineTimer limit(20000);
    while (!condition()) {
        if (limit.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool holds(const QString& path, qint64 pid) {
    // True when any process reported for the path has this pid. Other processes holding the same
    // file do not matter.
    const auto holders = processesHoldingFile(path);
    return std::any_of(holders.begin(), holders.end(),
                       [&](const FileHolder& h) { return h.pid == pid; });
}

class OpenFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_image = m_dir.filePath(QStringLiteral("dev.img"));
        QFile file(m_image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile closes when SetUp returns, so the test process itself does not hold the image
        // when a test expects no holders.
        file.write("image");
    }
    QTemporaryDir m_dir;
    QString m_image;
};

TEST_F(OpenFilesTest, FindsTheProcessThatHasTheFileOpenByAnyPath) {
    const QString link = m_dir.filePath(QStringLiteral("link.img"));
    ASSERT_TRUE(QFile::link(m_image, link));
    // Before any child starts, nothing holds the image.
    EXPECT_TRUE(processesHoldingFile(m_image).isEmpty());
    // The child opens the image through a symbolic link, yet it is looked up by its real path, so
    // the lookup must match the file and not the name used to open it.
    Holder holder(link, false);
    // The child opens the file some time after it starts, so the check waits rather than asking
    // once.
    ASSERT_TRUE(waitUntil([&] { return holds(m_image, holder.pid()); }));
    const auto holders = processesHoldingFile(m_image);
    ASSERT_EQ(holders.size(), 1);
    // The program is "sleep", not "sh", because the script's final exec replaced the shell.
    EXPECT_EQ(holders[0].program, QStringLiteral("sleep"));
    EXPECT_TRUE(processesHoldingFile(m_dir.filePath(QStringLiteral("none.img"))).isEmpty());
}

TEST_F(OpenFilesTest, EndsAHolderPolitelyOrElseByForce) {
    for (const bool ignoreTerm : {false, true}) {
        SCOPED_TRACE(ignoreTerm ? "ignores SIGTERM" : "ends on SIGTERM");
        Holder holder(m_image, ignoreTerm);
        ASSERT_TRUE(waitUntil([&] { return holds(m_image, holder.pid()); }));
        // The 300 ms is the grace period. A child that ends on SIGTERM is gone within it. One that
        // ignores SIGTERM is still running afterwards and must be ended by force, and endProcess
        // reports success in both cases.
        EXPECT_TRUE(endProcess(holder.pid(), std::chrono::milliseconds(300)));
        ASSERT_TRUE(holder.process().waitForFinished(20000));
        // QProcess reports death by any signal as CrashExit, so this holds for both SIGTERM and
        // SIGKILL.
        EXPECT_EQ(holder.process().exitStatus(), QProcess::CrashExit);
        EXPECT_FALSE(holds(m_image, holder.pid()));
    }
    // A pid of 0, which QProcess reports for a process that is not running, counts as success.
    EXPECT_TRUE(endProcess(0));
}

} // namespace
